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
    // Until a pass finds every slot empty: a hand-over while the job runs is not queued
    // again (the queue still holds the job), so this run takes it too.
    for (bool found = true; found;)
    {
        found = false;
        for (auto& slot : slots)
        {
            PreparedSample::Ptr sample;
            if (auto* raw = slot.exchange (nullptr, std::memory_order_acq_rel))
            {
                sample = raw;             // takes a reference ...
                raw->decReferenceCount(); // ... and drops the slot's, which cannot be the last
                found = true;
            }
            if (sample == nullptr)
                continue;
            // The slot's reference was the only other: nobody plays it, keep it on disk.
            if (pool != nullptr && sample->getReferenceCount() == 1)
                pool->saveToDiskCache (sample, false);
        }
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
