#include "engine/samples/ReleaseSampleJob.h"

#include "engine/samples/SamplePoolManager.h"

ReleaseSampleJob::~ReleaseSampleJob()
{
    for (auto& slot : slots)
        if (auto* sample = slot.exchange (nullptr))
            sample->decReferenceCount();
}

bool ReleaseSampleJob::hold (PreparedSample::Ptr& sample) noexcept
{
    if (sample == nullptr)
        return true;
    auto* raw = sample.get();
    for (auto& slot : slots)
    {
        PreparedSample* expected = nullptr;
        if (slot.compare_exchange_strong (expected, raw, std::memory_order_acq_rel))
        {
            // The slot owns the caller's reference now: take one for the slot, then let the
            // pointer go without touching the count again.
            raw->incReferenceCount();
            sample = nullptr; // the count stays above zero: the slot's reference holds it
            return true;
        }
    }
    return false;
}

int ReleaseSampleJob::run (SamplePoolManager* pool)
{
    for (auto& slot : slots)
    {
        PreparedSample::Ptr sample;
        if (auto* raw = slot.exchange (nullptr, std::memory_order_acq_rel))
        {
            sample = raw;              // takes a reference ...
            raw->decReferenceCount();  // ... and drops the slot's, which cannot be the last
        }
        if (sample == nullptr)
            continue;
        // The slot's reference and ours: nobody else plays it, so keep it on disk first.
        if (pool != nullptr && sample->getReferenceCount() == 1)
            pool->saveToDiskCache (sample, false);
    }
    return 0;
}

int ReleaseSampleJob::getNumHeld() const noexcept
{
    int held = 0;
    for (const auto& slot : slots)
        held += slot.load() != nullptr ? 1 : 0;
    return held;
}
