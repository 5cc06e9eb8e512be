#include "engine/samples/SamplePreparationThread.h"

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
    const juce::ScopedLock lock (queueLock);
    const auto now = clock();
    for (auto* job : queue)
        if (job->notBeforeMs < now)
            return job;
    return nullptr;
}

void SamplePreparationThread::addJob (SamplePreparationJob* job, bool atFront)
{
    if (job == nullptr)
        return;

    bool ahead = false;
    {
        const juce::ScopedLock lock (queueLock);
        if (std::find (queue.begin(), queue.end(), job) != queue.end())
            return;
        // Asked here: once the lock is released, the job may have run and gone.
        ahead = job->canPrepareAhead();

        job->incReferenceCount();
        if (atFront)
            queue.insert (queue.begin(), job);
        else
            queue.push_back (job);

        progressMaximum.set (progressMaximum.get() + job->getProgressWeight());
        updateProgress();
    }
    // Jobs that work ahead are never queued by the audio thread, which must not take the
    // helpers' locks.
    if (ahead)
        helpers.wake();
}

SamplePreparationJob::Ptr SamplePreparationThread::claimJobToPrepareAhead()
{
    // Two per helper: a helper finds the next job claimable while the turn of the last one it
    // prepared has not come yet, and no more than that many results wait for their turns.
    const int window = 2 * helpers.size();
    const juce::ScopedLock lock (queueLock);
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
        const auto found = std::find (queue.begin(), queue.end(), job);
        if (found != queue.end())
        {
            removed = *found;
            queue.erase (found);
            releaseUnusedStorage();
        }

        if (queue.empty())
        {
            progressMaximum.set (1);
            progressValue.set (1);
        }
        else
        {
            updateProgress();
        }
    }
    return removed;
}

int SamplePreparationThread::getMillisecondsUntilDue() const
{
    // A job is due once the clock has passed its time: one made in the millisecond that the
    // queue was last looked at is due a millisecond later, not at the next 100 ms poll.
    constexpr juce::int64 poll = 100;
    const juce::ScopedLock lock (queueLock);
    const auto now = clock();
    juce::int64 wait = poll;
    for (auto* job : queue)
        wait = std::min (wait, job->notBeforeMs - now + 1);
    return (int) std::max<juce::int64> (1, wait);
}

int SamplePreparationThread::getNumQueuedJobs() const
{
    const juce::ScopedLock lock (queueLock);
    return (int) queue.size();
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
    progressValue.set (progressMaximum.get() - remaining);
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
