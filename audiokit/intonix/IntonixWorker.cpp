#include "audiokit/intonix/IntonixWorker.h"

#include <pthread.h>
#include <sched.h>

namespace tvnControllableAudio
{
IntonixWorker::IntonixWorker (Job jobToRun) : job (std::move (jobToRun)) {}

std::unique_ptr<IntonixWorker> IntonixWorker::start (Job jobToRun) noexcept
{
    std::unique_ptr<IntonixWorker> worker;
    try
    {
        worker.reset (new IntonixWorker (std::move (jobToRun)));
        worker->thread = std::thread ([w = worker.get ()] { w->run (); });
    }
    catch (...)
    {
        return nullptr; // no worker: every restart is then computed on the audio thread
    }
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam (worker->thread.native_handle (), &policy, &param) == 0)
    {
        const int low = sched_get_priority_min (SCHED_RR), high = sched_get_priority_max (SCHED_RR);
        param.sched_priority = low + (high - low) / 10;
        // Refused without the privilege: the worker keeps the normal priority.
        pthread_setschedparam (worker->thread.native_handle (), SCHED_RR, &param);
    }
    return worker;
}

IntonixWorker::~IntonixWorker ()
{
    if (!thread.joinable ())
        return;
    stopping.store (true);
    wake.release ();
    thread.join ();
}

void IntonixWorker::post (int unitIndex) noexcept
{
    pendingUnit.store (unitIndex);
    wake.release ();
}

void IntonixWorker::run ()
{
    for (;;)
    {
        wake.acquire ();
        // A job posted before the stop still runs: its owner waits for it to finish.
        const int unit = pendingUnit.exchange (-1);
        if (unit >= 0)
            job (unit);
        if (stopping.load ())
            return;
    }
}
} // namespace tvnControllableAudio
