#include "tests/support/MutexWatch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace
{
thread_local sonivo::test::MutexWatch* currentWatch = nullptr;

using Lock = int (*) (pthread_mutex_t*);

/** The C library's function, looked up once. No function-local static: its guard could take a
    lock of its own on the first call, which would come back here. */
std::atomic<Lock> realLock { nullptr };

Lock findRealLock() noexcept
{
    auto lock = realLock.load (std::memory_order_acquire);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        realLock.store (lock, std::memory_order_release);
    }
    return lock;
}
} // namespace

#if ! defined(__SANITIZE_THREAD__)
// Takes the place of the C library's function for the whole program and hands every call on.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (auto* watch = currentWatch)
        watch->noteLock (mutex);
    return findRealLock() (mutex);
}
#endif

namespace sonivo::test
{
MutexWatch::MutexWatch (const void* mutexToWatch) noexcept
    : watched (mutexToWatch), outer (currentWatch)
{
    currentWatch = this;
}

MutexWatch::~MutexWatch()
{
    currentWatch = outer;
}

void MutexWatch::noteLock (const void* mutex) noexcept
{
    if (watched != nullptr)
    {
        locks += mutex == watched ? 1 : 0;
        return;
    }
    if (std::find (seen, seen + numSeen, mutex) == seen + numSeen && numSeen < maxSeen)
        seen[numSeen++] = mutex;
}

std::vector<const void*> MutexWatch::lockedDuring (const std::function<void()>& function)
{
    MutexWatch watch (nullptr);
    function();
    currentWatch = watch.outer; // nothing below is part of the record
    return std::vector<const void*> (watch.seen, watch.seen + watch.numSeen);
}

bool MutexWatch::canSee()
{
    std::mutex probe;
    const auto seen = lockedDuring ([&probe] { const std::lock_guard<std::mutex> lock (probe); });
    return seen.size() == 1 && seen[0] == static_cast<const void*> (probe.native_handle());
}
} // namespace sonivo::test
