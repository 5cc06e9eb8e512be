/*
 * Interposes pthread_mutex_lock and forwards to the next definition that dlsym finds. On a marked
 * thread a lock starts as a try, and a busy mutex becomes a timed blocking lock whose details go
 * into a fixed array. A slot has two writers: the waiting thread fills most fields, and a signal
 * handler on the holder's thread adds the holder's frames. initialise has to come before the first
 * wait, since the signal's default action would end the process.
 */
#include "bench/plugin/AudioThreadLockWatch.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace
{
using Lock = int (*) (pthread_mutex_t*);

std::atomic<Lock> realLock{nullptr};

thread_local bool isAudioThread = false;
thread_local bool insideWatch = false; // the stack walk below may lock a mutex of its own

std::atomic<long> currentBlock{-1};
std::atomic<long> locksInBlocks{0};
std::atomic<long> waitsInBlocks{0};
AudioThreadLockWatch::Wait recorded[AudioThreadLockWatch::maxRecorded];
std::atomic<int> numRecorded{0};

// The one wait whose holder is asked for its stack: the slot, and the holder's thread id.
std::atomic<int> askedSlot{-1};
std::atomic<int> askedHolder{0};
int holderSignal () noexcept
{
    return SIGRTMIN + 4;
}

void catchHolderStack (int)
{
    const int slot = askedSlot.load ();
    if (slot < 0 || askedHolder.load () != (int)syscall (SYS_gettid))
        return;
    auto& wait = recorded[slot];
    wait.numHolderFrames = backtrace (wait.holderFrames, AudioThreadLockWatch::maxFrames);
    askedSlot.store (-1);
}

/** Asks the holder for its stack unless an earlier question is still open. */
void askHolder (int slot, int holder) noexcept
{
    int open = -1;
    if (holder <= 0 || !askedSlot.compare_exchange_strong (open, slot))
        return;
    askedHolder.store (holder);
    // A failed send, such as to a thread that has exited, runs no handler, so the question is
    // closed here; left open, it would block later ones.
    if (syscall (SYS_tgkill, getpid (), holder, holderSignal ()) != 0)
        askedSlot.store (-1);
}

Lock findRealLock () noexcept
{
    auto lock = realLock.load (std::memory_order_acquire);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        realLock.store (lock, std::memory_order_release);
    }
    return lock;
}

double nowMicros () noexcept
{
    timespec t{};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return 1.0e6 * (double)t.tv_sec + 1.0e-3 * (double)t.tv_nsec;
}

int lockOnAudioThread (pthread_mutex_t* mutex)
{
    const long block = currentBlock.load (std::memory_order_relaxed);
    if (block >= 0)
        locksInBlocks.fetch_add (1, std::memory_order_relaxed);
    const int tried = pthread_mutex_trylock (mutex);
    // Zero means the try already took the mutex, so the real lock must not run as well.
    if (tried != EBUSY)
        return tried == 0 ? 0 : findRealLock () (mutex);

    const int holder = mutex->__data.__owner & 0x3fffffff; // the owner's thread id, glibc's field
    // Outside a block the slot is 256, which fails both range tests below, so nobody is asked and
    // nothing is recorded.
    const int slot = block >= 0 ? numRecorded.load (std::memory_order_relaxed)
                                : AudioThreadLockWatch::maxRecorded;
    // Asked before the blocking call, while the other thread probably still holds the mutex.
    if (slot < AudioThreadLockWatch::maxRecorded)
        askHolder (slot, holder);
    const double start = nowMicros ();
    const int result = findRealLock () (mutex);
    const double waited = nowMicros () - start;
    if (block < 0)
        return result;
    waitsInBlocks.fetch_add (1, std::memory_order_relaxed);
    if (slot < AudioThreadLockWatch::maxRecorded)
    {
        auto& wait = recorded[slot];
        wait.mutex = mutex;
        wait.holder = holder;
        wait.block = block;
        wait.micros = (float)waited;
        insideWatch = true;
        wait.numFrames = backtrace (wait.frames, AudioThreadLockWatch::maxFrames);
        insideWatch = false;
        // Release pairs with the acquire in getNumRecorded: a reader that sees the new count also
        // sees the fields written above.
        numRecorded.store (slot + 1, std::memory_order_release);
    }
    return result;
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (isAudioThread && !insideWatch)
        return lockOnAudioThread (mutex);
    return findRealLock () (mutex);
}

namespace AudioThreadLockWatch
{
void initialise ()
{
    findRealLock ();
    void* warm[4];
    backtrace (warm, 4); // loads the unwinder now, not inside a block
    struct sigaction action
    {
    };
    action.sa_handler = catchHolderStack;
    // The signal lands on whichever thread holds the mutex, so restartable system calls it
    // interrupts there resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction (holderSignal (), &action, nullptr);
}

void markCurrentThreadAsAudio ()
{
    isAudioThread = true;
}

void setBlock (long block)
{
    currentBlock.store (block, std::memory_order_relaxed);
}

long getLocksInBlocks ()
{
    return locksInBlocks.load ();
}

long getWaitsInBlocks ()
{
    return waitsInBlocks.load ();
}

int getNumRecorded ()
{
    return numRecorded.load (std::memory_order_acquire);
}

// The index must lie between 0 and getNumRecorded() - 1; the reference points into static storage.
const Wait& getRecorded (int index)
{
    return recorded[index];
}
} // namespace AudioThreadLockWatch
