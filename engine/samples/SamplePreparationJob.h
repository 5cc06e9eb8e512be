#pragma once

#include "engine/samples/PreparedSample.h"

#include <juce_core/juce_core.h>

class SamplePoolManager;

/** Told when a preparation job has run, on the preparation thread, with the job's sample
    reference (possibly null) and its result code (0 success), failures included. */
class SamplePreparationCallback
{
public:
    virtual ~SamplePreparationCallback() = default;

    virtual void jobFinished (PreparedSample::Ptr& result, int resultCode) = 0;
};

/** One unit of work for the sample-preparation thread: loading, rendering, saving or
    deleting a prepared sample. Subclasses implement run and their progress weight.

    A job may ask not to start before a wall-clock time (notBeforeMs, the construction time by
    default). Its callback, when set, is told after the job has run; the job deletes the
    callback with itself unless the callback is itself a reference-counted object (a job that
    is its own callback, a loop's sample source), which the job never deletes.

    Lifecycle: reference counted; held by its creator, by the queue while queued and by the
    preparation thread while it runs.
    Threads: built on any thread; fields are written before the job is queued and afterwards
    only by the preparation thread, which runs perform and the callback.
*/
class SamplePreparationJob : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SamplePreparationJob>;

    /** resultCode of a job whose run threw. */
    static constexpr int threwException = -1;

    SamplePreparationJob();
    ~SamplePreparationJob() override;

    /** Runs the job and keeps what run returned in resultCode; a run that throws counts as a
        failure (threwException). */
    void perform (SamplePoolManager* pool);

    virtual int run (SamplePoolManager* pool) = 0;
    virtual int getProgressWeight() const = 0;

    /** The current wall-clock time in milliseconds since 1970. */
    static juce::int64 currentTimeMs();

    juce::int64 notBeforeMs;
    int resultCode = 0;
    SamplePreparationCallback* callback = nullptr;
    PreparedSample::Ptr result;

    JUCE_DECLARE_NON_COPYABLE (SamplePreparationJob)
};
