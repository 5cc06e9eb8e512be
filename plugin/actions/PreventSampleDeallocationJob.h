#pragma once

#include "engine/samples/SamplePreparationJob.h"

/** A preparation job that only holds a prepared sample: while it waits in the queue (it may
    not run before its notBeforeMs) the sample stays alive and pooled, where a loop that asks
    for the same sample finds it. Running drops the reference. Queued by MoveLoopAction, so
    that a moved sample is not released and prepared again.

    Lifecycle: reference counted; the preparation queue holds its only reference.
    Threads: built and queued on the message thread, run on the preparation thread.
*/
class PreventSampleDeallocationJob : public SamplePreparationJob
{
public:
    PreventSampleDeallocationJob (PreparedSample::Ptr sample, juce::int64 notBefore);

    int run (SamplePoolManager* pool) override;
    int getProgressWeight () const override { return 0; }
};
