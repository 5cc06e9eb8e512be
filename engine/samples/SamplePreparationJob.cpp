#include "engine/samples/SamplePreparationJob.h"

#include <chrono>

SamplePreparationJob::SamplePreparationJob() : notBeforeMs (currentTimeMs())
{
}

SamplePreparationJob::~SamplePreparationJob()
{
    // A callback that is itself reference counted belongs to its own owners.
    if (callback != nullptr && dynamic_cast<juce::ReferenceCountedObject*> (callback) == nullptr)
        delete callback;
    result = nullptr;
}

void SamplePreparationJob::perform (SamplePoolManager* pool)
{
    try
    {
        resultCode = run (pool);
    }
    catch (...)
    {
        resultCode = threwException;
    }
}

bool SamplePreparationJob::claimAhead() noexcept
{
    int expected = waiting;
    return aheadState.compare_exchange_strong (expected, claimed);
}

void SamplePreparationJob::workAhead (SamplePoolManager* pool)
{
    try
    {
        prepareAhead (pool);
    }
    catch (...)
    {
        // Nothing kept: the turn does the work itself and reports what it finds then.
    }
    aheadState.store (prepared);
    aheadDone.signal();
}

void SamplePreparationJob::beginTurn()
{
    for (;;)
    {
        int state = aheadState.load();
        if (state == claimed)
        {
            // The helper signals when it is done; the time-out only re-reads the state.
            aheadDone.wait (50);
            continue;
        }
        if (aheadState.compare_exchange_strong (state, turnTaken))
        {
            aheadDone.reset();
            return;
        }
    }
}

juce::int64 SamplePreparationJob::currentTimeMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}
