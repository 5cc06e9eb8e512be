#pragma once

#include "engine/samples/SamplePreparationJob.h"

#include <juce_core/juce_core.h>

#include <functional>

/** The helper threads of a sample-preparation thread. Each helper claims the first queued job
    that can do work ahead of its turn and that no helper has claimed yet, and does that work
    (SamplePreparationJob::workAhead); when no job can be claimed it sleeps until woken or for
    100 ms. The helpers carry the name of the preparation thread, "SonivoSamplePreparer": what
    they write while rendering counts as written by the preparation itself.

    Lifecycle: owned by its preparation thread, which starts the helpers when it starts and
    stops them before it ends; stop asks a helper to exit and waits for it (a job worked on
    ahead may stop half-way, leaving its turn to do the work).
    Threads: start, stop and wake from the preparation thread or the thread that queues a job
    (never the audio thread: wake takes the helpers' event locks).
*/
class SamplePreparationHelpers
{
public:
    /** Claims the next job to work on ahead, or returns null. */
    using ClaimFunction = std::function<SamplePreparationJob::Ptr()>;

    SamplePreparationHelpers (int numHelpers, SamplePoolManager* pool, ClaimFunction claim);
    ~SamplePreparationHelpers();

    void start();
    void stop();

    /** A job that can be worked on ahead was queued, or the window of such jobs moved. */
    void wake();

    int size() const noexcept { return helpers.size(); }

    /** One helper per available core (ProcessorCores); none with a single core, where a
        helper would only take turns with the preparation thread. */
    static int defaultNumHelpers();

private:
    class Helper;

    void workAhead (SamplePreparationJob& job);

    SamplePoolManager* const pool;
    const ClaimFunction claim;
    juce::OwnedArray<Helper> helpers;

    JUCE_DECLARE_NON_COPYABLE (SamplePreparationHelpers)
};
