#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>

namespace tvnControllableAudio
{
/** The restart worker of one Intonix chain: a thread, started once when the correction is
    switched on, that sleeps on a semaphore until the audio thread posts a job, runs it, and
    sleeps again. The job is the chain's worker body for the unit posted.

    post only stores the unit and releases the semaphore: it never blocks, allocates, locks or
    throws, so the audio thread may call it. The owner posts a job only when the previous one
    has finished; a newer post replaces a job that has not begun.

    Lifecycle: start creates the thread (null when it cannot be created); the destructor lets
    a posted job run to its end, then stops and joins the thread.
    Threads: start and the destructor off the audio thread; post on the audio thread; the job
    runs on the worker thread.
*/
class IntonixWorker
{
public:
    using Job = std::function<void (int unitIndex)>;

    /** A worker that runs job for every post, given SCHED_RR at a tenth above the policy's
        minimum when the system allows it (refused: it keeps the normal priority); null when
        the thread cannot be created. Never throws. */
    static std::unique_ptr<IntonixWorker> start (Job job) noexcept;

    ~IntonixWorker ();

    void post (int unitIndex) noexcept;

private:
    explicit IntonixWorker (Job job);
    void run ();

    Job job;
    std::atomic<int> pendingUnit{-1};
    std::atomic<bool> stopping{false};
    std::counting_semaphore<> wake{0};
    std::thread thread;

    IntonixWorker (const IntonixWorker&) = delete;
    IntonixWorker& operator= (const IntonixWorker&) = delete;
};
} // namespace tvnControllableAudio
