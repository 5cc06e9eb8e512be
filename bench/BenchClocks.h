#pragma once

#include <chrono>
#include <ctime>

/** The clocks the benchmarks read: the calling thread's CPU time, which the other processes on a
    shared machine do not inflate, and a steady wall clock. */
namespace benchClock
{
inline double threadSeconds ()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1.0e-9 * (double)t.tv_nsec;
}

inline double wallMillis ()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now ().time_since_epoch ()).count ();
}
} // namespace benchClock
