#pragma once

#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/samples/SamplePreparationHelpers.h"
#include "engine/samples/SamplePreparationJob.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** The worker thread "SonivoSamplePreparer" that runs sample-preparation jobs one at a time.

    Jobs queued at the front run before those at the back (the last one added at the front
    first); a job waits in the queue until its notBeforeMs has passed without holding up the
    jobs behind it; a job object already queued or running is not queued again. The thread
    publishes the weighted progress of its queue as the int parameter "jobQueueProgress" of
    its own controllable: maximum = weight queued since the queue was last empty (plus 1),
    value = maximum - weight still queued; an idle queue reads 1 of 1.

    Sleeping: with no job due the thread sleeps until the earliest queued job falls due, at
    most 100 ms. addJob does not wake it (the audio thread queues jobs too, and waking takes a
    lock of the thread's event); a caller off the audio thread whose job should start at once
    calls notify after adding it.

    Helpers: jobs that can do their heavy work ahead of their turn (decoding, rendering) have
    it done by the thread's helpers (SamplePreparationHelpers) while they wait in the queue,
    at most two per helper at a time, in queue order. Each job still runs in its turn, which
    waits for work ahead that is still going on; the order, the callbacks, the progress and
    the dropping of queued jobs are those without helpers. The helpers run while the thread
    runs: it starts them and stops them (waiting for them) before run returns.

    Lifecycle: owned by the sample pool, which starts it (low priority), asks it to exit and
    waits for it before deleting it. The destructor drops the jobs still queued, last to
    first, without running them or calling their callbacks.

    Threads: addJob from any thread. A thread rendering audio (inside an AudioThreadScope) takes
    no lock and allocates nothing: it leaves the job in a mailbox of its own, which the next
    call of any other thread moves into the queue in the order the jobs were mailed (the
    thread's poll does so at least every 100 ms). Other threads take the queue lock (recursive,
    priority inheriting), which is never held while a job, a callback or a listener of the
    progress runs. getNextJob and jobDone belong to run, which tests may replace by calling
    them directly on a thread that was never started.
*/
class SamplePreparationThread : public juce::Thread, public tvnControllableLib::BasicControllable
{
public:
    /** Queue slots reserved so that adding jobs allocates nothing. */
    static constexpr int defaultQueueCapacity = 1024;
    /** Jobs that threads rendering audio can leave before the queue takes them in; beyond
        that, such a thread takes the queue lock after all. */
    static constexpr int mailboxSize = 64;

    explicit SamplePreparationThread (SamplePoolManager* pool, int queueCapacity = defaultQueueCapacity,
                                      int numHelpers = SamplePreparationHelpers::defaultNumHelpers());
    ~SamplePreparationThread() override;

    void run() override;

    /** The first queued job that is due, or null. The job stays queued until jobDone. */
    virtual SamplePreparationJob::Ptr getNextJob();

    virtual void addJob (SamplePreparationJob* job, bool atFront);

    /** Removes a job that has run and updates the progress. */
    virtual void jobDone (SamplePreparationJob* job);

    int getNumQueuedJobs() const;
    int getNumHelpers() const noexcept { return helpers.size(); }

    /** Replaces the wall clock that decides when a delayed job is due (before start only). */
    void setClock (std::function<juce::int64()> clockToUse);

    tvnControllableHandle::IntParamDefHandle progress;

private:
    /** Removes a job from the queue and updates the progress; returns it, still holding the
        queue's reference, or null when it was not queued. */
    SamplePreparationJob* takeOutOfQueue (SamplePreparationJob* job);
    /** The first job within the window of jobs that can work ahead that no helper has
        claimed yet, claimed for the calling helper; null when there is none. */
    SamplePreparationJob::Ptr claimJobToPrepareAhead();
    /** How long the thread may sleep when no job is due: until the earliest queued job is
        due, at least 1 and at most 100 ms (the poll of an idle queue). */
    int getMillisecondsUntilDue() const;
    /** Adds a job to the queue unless it is there already; with the queue lock held. The
        caller's reference goes to the queue, or is dropped when the job was queued (the queue's
        own reference keeps it alive then). Returns whether it was added. */
    bool enqueueLocked (SamplePreparationJob* job, bool atFront);
    /** Leaves a job in the mailbox without a lock; false when every slot is taken. */
    bool mail (SamplePreparationJob* job, bool atFront);
    /** Moves the mailed jobs into the queue, in the order they were mailed; with the queue lock
        held. */
    void takeInMailLocked();
    /** Works out the progress from the queue (with the queue lock held) for publishProgress. */
    void updateProgress();
    /** Writes the progress last worked out into the parameters, without the queue lock. */
    void publishProgress();
    void releaseUnusedStorage();

    struct MailSlot
    {
        std::atomic<SamplePreparationJob*> job { nullptr }; // null: free
        std::atomic<juce::uint64> ticket { 0 };
        std::atomic<bool> atFront { false };
    };

    SamplePoolManager* const pool;
    const size_t reservedCapacity;
    juce::CriticalSection queueLock;
    std::vector<SamplePreparationJob*> queue; // each entry holds one reference
    std::array<MailSlot, mailboxSize> mailbox; // each mailed job holds one reference
    std::atomic<juce::uint64> nextTicket { 1 };
    std::atomic<int> numMailed { 0 };
    int queuedWeightMaximum = 1; // with the queue lock
    std::atomic<int> progressMaximumToPublish { 1 };
    std::atomic<int> progressValueToPublish { 1 };
    std::atomic<bool> progressToPublish { false };
    juce::CriticalSection progressLock; // orders the writes of the progress parameters
    tvnControllableLib::IntShortcutValue progressValue;
    tvnControllableLib::IntShortcutValue progressMaximum;
    std::function<juce::int64()> clock;
    SamplePreparationHelpers helpers;

    JUCE_DECLARE_NON_COPYABLE (SamplePreparationThread)
};
