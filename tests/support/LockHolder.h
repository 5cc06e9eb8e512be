#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace sonivo::test
{
/** Holds a lock on a thread of its own, as another thread editing under it does (a message
    thread preempted on a busy machine among them), until told to let go or for ten seconds at
    most, so that a test whose call waits for the lock fails instead of hanging. `held` turns
    false only just before the lock is released, so a call that returns while it is true
    returned without waiting for the lock. */
class LockHolder
{
public:
    explicit LockHolder (const juce::CriticalSection& lockToHold)
        : thread ([this, &lockToHold] {
              const juce::ScopedLock sl (lockToHold);
              held = true;
              locked.signal();
              release.wait (10000);
              held = false;
          })
    {
        locked.wait (10000);
    }

    ~LockHolder() { letGo(); }

    void letGo()
    {
        release.signal();
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> held { false };

private:
    juce::WaitableEvent locked, release;
    std::thread thread;
};
} // namespace sonivo::test
