#pragma once

#include "engine/samples/PreparedSample.h"

#include <juce_core/juce_core.h>

#include <atomic>

class SamplePoolManager;
class SamplePreparationThread;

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

    Work ahead of its turn: a job kind whose heavy part depends only on what is settled once
    it is queued (decoding a file, rendering a loop's sample) may do that part on one of the
    preparation thread's helpers (prepareAhead) while it waits in the queue. Its turn still
    comes in queue order: the preparation thread waits for work ahead that is still running,
    then run takes its result (or, when the settings changed meanwhile, does the work again).
    So the order of the jobs, their callbacks, progress and the dropping of queued jobs stay
    as without helpers; only the time of the heavy part moves.

    Lifecycle: reference counted; held by its creator, by the queue while queued, by the
    preparation thread while it runs and by a helper while it works ahead.
    Threads: built on any thread; fields are written before the job is queued and afterwards
    only by the preparation thread, which runs perform and the callback, and (for the fields
    of the work ahead) by the one helper that claimed the job, before the job's turn.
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

    /** Whether the job has heavy work that a helper may do ahead of its turn. */
    virtual bool canPrepareAhead() const { return false; }

    /** The current wall-clock time in milliseconds since 1970. */
    static juce::int64 currentTimeMs();

    juce::int64 notBeforeMs;
    int resultCode = 0;
    SamplePreparationCallback* callback = nullptr;
    PreparedSample::Ptr result;

protected:
    /** The work ahead, on a helper thread while the job is queued and before its turn; keeps
        its result for run. A helper asked to exit may stop it half-way, leaving no result. */
    virtual void prepareAhead (SamplePoolManager*) {}

private:
    friend class SamplePreparationThread;
    friend class SamplePreparationHelpers;

    // Whether a helper works ahead on this job, and whether its turn has come.
    enum AheadState
    {
        waiting,   // queued, no helper on it
        claimed,   // a helper works ahead on it
        prepared,  // the work ahead is done and waits for the turn
        turnTaken, // the preparation thread runs it: no helper may claim it
    };

    /** A helper's claim of a job in its waiting state; true when it may work ahead now. */
    bool claimAhead() noexcept;
    /** Runs the work ahead of a claimed job and marks it prepared. Helper thread. */
    void workAhead (SamplePoolManager* pool);
    /** The job's turn on the preparation thread: waits for a helper still working ahead on
        it, and keeps helpers off it until endTurn. */
    void beginTurn();
    void endTurn() noexcept { aheadState.store (waiting); }

    std::atomic<int> aheadState { waiting };
    juce::WaitableEvent aheadDone;

    JUCE_DECLARE_NON_COPYABLE (SamplePreparationJob)
};
