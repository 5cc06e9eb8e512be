#include "engine/samples/SamplePreparationThread.h"

#include "controllable/lib/AudioThreadScope.h"

#include <algorithm>

SamplePreparationThread::SamplePreparationThread (SamplePoolManager* owner, int queueCapacity, int numHelpers)
    : juce::Thread ("SonivoSamplePreparer"),
      progress ("jobQueueProgress"),
      pool (owner),
      reservedCapacity ((size_t) juce::jmax (1, queueCapacity)),
      clock (&SamplePreparationJob::currentTimeMs),
      helpers (numHelpers, owner, [this] { return claimJobToPrepareAhead(); })
{
    queue.reserve (reservedCapacity);
    progress.defaultValue.set (1);
    progress.minimum.set (0);
    progress.maximum.set (1);
    addParameter (progress.def, true);
    progressValue.attach (progress.def->getValue());
    progressMaximum.attach (progress.def->getMaximum());
}

SamplePreparationThread::~SamplePreparationThread()
{
    // Waits for the running job however long it takes: a thread killed by force dies inside
    // whatever the job holds (a lock, a file, the catch-all of its perform, which then ends
    // the process), and a slow machine can take longer than any fixed limit.
    stopThread (-1);
    std::vector<SamplePreparationJob*> dropped;
    {
        const juce::ScopedLock lock (queueLock);
        takeInMailLocked();
        dropped.swap (queue);
    }
    // Outside the lock: a job's destructor may free a sample, which takes the pool's lock,
    // and the pool's lock is never taken while the queue's is held.
    for (auto job = dropped.rbegin(); job != dropped.rend(); ++job)
        (*job)->decReferenceCount();
}

void SamplePreparationThread::run()
{
    helpers.start();
    while (! threadShouldExit())
    {
        auto job = getNextJob();
        if (job == nullptr)
        {
            wait (getMillisecondsUntilDue());
            continue;
        }

        job->beginTurn();
        job->perform (pool);
        if (job->callback != nullptr)
        {
            auto sample = job->result;
            try
            {
                job->callback->jobFinished (sample, job->resultCode);
            }
            catch (...)
            {
                // A failing callback must not end the thread that serves every loop.
            }
        }
        // Out of the queue first, so that no helper claims it again, then its turn ends; the
        // reference held here goes before the queue's, which is then the last but a caller's.
        auto* removed = takeOutOfQueue (job.get());
        job->endTurn();
        job = nullptr;
        if (removed != nullptr)
            removed->decReferenceCount();
        helpers.wake(); // the window of jobs to work on ahead has moved on
    }
    helpers.stop();
}

SamplePreparationJob::Ptr SamplePreparationThread::getNextJob()
{
    SamplePreparationJob::Ptr next;
    {
        const juce::ScopedLock lock (queueLock);
        takeInMailLocked();
        const auto now = clock();
        for (auto* job : queue)
            if (job->notBeforeMs < now)
            {
                next = job;
                break;
            }
    }
    publishProgress();
    return next;
}

void SamplePreparationThread::addJob (SamplePreparationJob* job, bool atFront)
{
    if (job == nullptr)
        return;

    job->incReferenceCount(); // the queue's, or the mailbox's until the queue takes it in
    if (tvnControllableLib::AudioThreadScope::isRenderingAudio() && mail (job, atFront))
        return;

    bool ahead = false;
    {
        const juce::ScopedLock lock (queueLock);
        takeInMailLocked();
        // Asked here: once the lock is released, the job may have run and gone.
        ahead = job->canPrepareAhead();
        if (! enqueueLocked (job, atFront))
            return;
    }
    publishProgress();
    // Jobs that work ahead are never queued by the audio thread, which must not take the
    // helpers' locks.
    if (ahead)
        helpers.wake();
}

bool SamplePreparationThread::enqueueLocked (SamplePreparationJob* job, bool atFront)
{
    if (std::find (queue.begin(), queue.end(), job) != queue.end())
    {
        job->decReferenceCount(); // never the last: the queue holds the job too
        return false;
    }
    if (atFront)
        queue.insert (queue.begin(), job);
    else
        queue.push_back (job);
    queuedWeightMaximum += job->getProgressWeight();
    updateProgress();
    return true;
}

bool SamplePreparationThread::mail (SamplePreparationJob* job, bool atFront)
{
    // A slot is claimed by swapping a marker into it, filled, then published with the job.
    auto* const claiming = reinterpret_cast<SamplePreparationJob*> (&mailbox);
    for (auto& slot : mailbox)
    {
        SamplePreparationJob* expected = nullptr;
        if (! slot.job.compare_exchange_strong (expected, claiming, std::memory_order_acquire))
            continue;
        slot.ticket.store (nextTicket.fetch_add (1, std::memory_order_relaxed), std::memory_order_relaxed);
        slot.atFront.store (atFront, std::memory_order_relaxed);
        slot.job.store (job, std::memory_order_release);
        numMailed.fetch_add (1, std::memory_order_release);
        return true;
    }
    return false;
}

void SamplePreparationThread::takeInMailLocked()
{
    if (numMailed.load (std::memory_order_acquire) == 0)
        return;
    auto* const claiming = reinterpret_cast<SamplePreparationJob*> (&mailbox);
    struct Mailed
    {
        juce::uint64 ticket;
        SamplePreparationJob* job;
        bool atFront;
    };
    std::array<Mailed, mailboxSize> taken;
    size_t count = 0;
    for (auto& slot : mailbox)
    {
        auto* job = slot.job.load (std::memory_order_acquire);
        if (job == nullptr || job == claiming)
            continue; // free, or still being filled: the next call takes it
        taken[count++] = { slot.ticket.load (std::memory_order_relaxed), job,
                           slot.atFront.load (std::memory_order_relaxed) };
        slot.job.store (nullptr, std::memory_order_release);
        numMailed.fetch_sub (1, std::memory_order_relaxed);
    }
    std::sort (taken.begin(), taken.begin() + (long) count,
               [] (const Mailed& a, const Mailed& b) { return a.ticket < b.ticket; });
    for (size_t i = 0; i < count; ++i)
        enqueueLocked (taken[i].job, taken[i].atFront);
}

SamplePreparationJob::Ptr SamplePreparationThread::claimJobToPrepareAhead()
{
    // Two per helper: a helper finds the next job claimable while the turn of the last one it
    // prepared has not come yet, and no more than that many results wait for their turns.
    const int window = 2 * helpers.size();
    const juce::ScopedLock lock (queueLock);
    takeInMailLocked(); // the progress follows with the thread's next look at the queue
    int seen = 0;
    for (auto* job : queue)
    {
        if (! job->canPrepareAhead())
            continue;
        if (++seen > window)
            break;
        if (job->claimAhead())
            return job;
    }
    return nullptr;
}

void SamplePreparationThread::jobDone (SamplePreparationJob* job)
{
    // Outside the lock: the queue's reference may be the last, and a job's destructor may
    // free a sample.
    if (auto* removed = takeOutOfQueue (job))
        removed->decReferenceCount();
}

SamplePreparationJob* SamplePreparationThread::takeOutOfQueue (SamplePreparationJob* job)
{
    SamplePreparationJob* removed = nullptr;
    {
        const juce::ScopedLock lock (queueLock);
        takeInMailLocked();
        const auto found = std::find (queue.begin(), queue.end(), job);
        if (found != queue.end())
        {
            removed = *found;
            queue.erase (found);
            releaseUnusedStorage();
        }

        if (queue.empty())
            queuedWeightMaximum = 1;
        updateProgress();
    }
    publishProgress();
    return removed;
}

int SamplePreparationThread::getMillisecondsUntilDue() const
{
    // A job is due once the clock has passed its time: one made in the millisecond that the
    // queue was last looked at is due a millisecond later, not at the next 100 ms poll.
    constexpr juce::int64 poll = 100;
    const juce::ScopedLock lock (queueLock);
    if (numMailed.load (std::memory_order_acquire) > 0)
        return 1; // mailed jobs wait for the next look at the queue
    const auto now = clock();
    juce::int64 wait = poll;
    for (auto* job : queue)
        wait = std::min (wait, job->notBeforeMs - now + 1);
    return (int) std::max<juce::int64> (1, wait);
}

int SamplePreparationThread::getNumQueuedJobs() const
{
    const juce::ScopedLock lock (queueLock);
    return (int) queue.size() + numMailed.load (std::memory_order_acquire);
}

void SamplePreparationThread::setClock (std::function<juce::int64()> clockToUse)
{
    clock = std::move (clockToUse);
}

void SamplePreparationThread::updateProgress()
{
    int remaining = 0;
    for (auto* job : queue)
        remaining += job->getProgressWeight();
    progressMaximumToPublish.store (queue.empty() ? 1 : queuedWeightMaximum);
    progressValueToPublish.store (queue.empty() ? 1 : queuedWeightMaximum - remaining);
    progressToPublish.store (true);
}

void SamplePreparationThread::publishProgress()
{
    // Only figures that a change of the queue worked out: a look at the queue that changed
    // nothing writes nothing. Whoever publishes last reads the latest figures, so the
    // parameters end on them.
    if (! progressToPublish.exchange (false))
        return;
    const juce::ScopedLock lock (progressLock);
    progressMaximum.set (progressMaximumToPublish.load());
    progressValue.set (progressValueToPublish.load());
}

void SamplePreparationThread::releaseUnusedStorage()
{
    // Storage above the reserved capacity goes back when less than half of it is used; the
    // reserve itself stays so that adding from the audio thread never allocates.
    if (queue.capacity() > reservedCapacity && queue.size() < queue.capacity() / 2)
    {
        std::vector<SamplePreparationJob*> smaller;
        smaller.reserve (std::max (reservedCapacity, queue.size() * 2));
        smaller.assign (queue.begin(), queue.end());
        queue.swap (smaller);
    }
}
