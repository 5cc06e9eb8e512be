/*
 * Keeps a prepared sample referenced through the job's result until the queue runs the job, which
 * drops it.
 */
#include "plugin/actions/PreventSampleDeallocationJob.h"

PreventSampleDeallocationJob::PreventSampleDeallocationJob (PreparedSample::Ptr sample,
                                                            juce::int64 notBefore)
{
    result = std::move (sample);
    notBeforeMs = notBefore;
}

int PreventSampleDeallocationJob::run (SamplePoolManager*)
{
    result = nullptr;
    return 1;
}
