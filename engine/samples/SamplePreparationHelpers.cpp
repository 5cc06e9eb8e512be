/*
 * Runs low-priority threads that each loop over claiming a job, working ahead on it, or sleeping
 * when there is none. The claim function comes from the owner and is called from several helpers
 * at once, so it must do its own locking.
 */
#include "engine/samples/SamplePreparationHelpers.h"

#include "engine/settings/ProcessorCores.h"

#include <algorithm>

class SamplePreparationHelpers::Helper : public juce::Thread
{
public:
    explicit Helper (SamplePreparationHelpers& o) : juce::Thread ("SonivoSamplePreparer"), owner (o) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            auto job = owner.claim();
            if (job == nullptr)
            {
                // A wake sent just before this wait is not lost: the thread's event stays
                // signalled until a wait consumes it.
                wait (100);
                continue;
            }
            owner.workAhead (*job);
        }
    }

private:
    SamplePreparationHelpers& owner;
};

SamplePreparationHelpers::SamplePreparationHelpers (int numHelpers, SamplePoolManager* p, ClaimFunction c)
    : pool (p), claim (std::move (c))
{
    for (int i = 0; i < numHelpers; ++i)
        helpers.add (new Helper (*this));
}

SamplePreparationHelpers::~SamplePreparationHelpers()
{
    stop();
}

void SamplePreparationHelpers::workAhead (SamplePreparationJob& job)
{
    job.workAhead (pool);
}

void SamplePreparationHelpers::start()
{
    // The preparation thread's low priority: the helpers share its work.
    for (auto* helper : helpers)
        helper->startThread (juce::Thread::Priority::low);
}

void SamplePreparationHelpers::stop()
{
    // All are told first, so they wind down side by side instead of one after the other.
    for (auto* helper : helpers)
        helper->signalThreadShouldExit();
    for (auto* helper : helpers)
        helper->stopThread (-1);
}

void SamplePreparationHelpers::wake()
{
    for (auto* helper : helpers)
        helper->notify();
}

int SamplePreparationHelpers::defaultNumHelpers()
{
    const int cores = ProcessorCores::getAvailable();
    // One core gives 0 helpers, 4 give 4 and 16 give 8.
    return cores > 1 ? std::min (cores, 8) : 0;
}
