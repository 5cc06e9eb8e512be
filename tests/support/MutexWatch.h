#pragma once

#include <functional>
#include <vector>

namespace sonivo::test
{
/** Counts how often the calling thread locks one mutex through pthread_mutex_lock (which
    std::mutex and juce::CriticalSection use), for as long as the watch lives on that thread.

    The test programs that use it define pthread_mutex_lock, forwarding every call to the C
    library's, and note the calls of threads that watch. Under ThreadSanitizer, whose runtime
    defines the function itself, nothing is noted: canSee tells, and tests skip then.

    Lifecycle: a stack object on the thread it watches; one at a time per thread.
    Threads: construct, read and destroy on the watched thread (hand the count over after).
*/
class MutexWatch
{
public:
    explicit MutexWatch (const void* mutexToWatch) noexcept;
    ~MutexWatch();

    MutexWatch (const MutexWatch&) = delete;
    MutexWatch& operator= (const MutexWatch&) = delete;

    /** The locks of the watched mutex so far. */
    int count() const noexcept { return locks; }

    /** The mutexes the calling thread locks while running the function, each once, in the
        order of their first lock (at most 16). */
    static std::vector<const void*> lockedDuring (const std::function<void()>& function);

    /** Whether this program sees the locks (false under ThreadSanitizer). */
    static bool canSee();

    /** Called for every lock of the thread; not for tests. */
    void noteLock (const void* mutex) noexcept;

private:
    const void* watched;
    int locks = 0;
    MutexWatch* outer;
    // lockedDuring's record: the distinct mutexes locked, when watched is null.
    static constexpr int maxSeen = 16;
    const void* seen[maxSeen] = {};
    int numSeen = 0;
};
} // namespace sonivo::test
