#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** A lock that processes (and threads) take on a lock file, so that work on a shared file
    (the library database, a download's work file) is done by one of them at a time. The
    operating system lets go of it when its holder ends in any way, killed ones included, so a
    lock is never left behind by a process that is gone.

    The lock file is made when missing. An exclusive lock made with removeWhenReleased takes
    its lock file away again when released, so that no lock file stays beside the work; a
    holder that finds its file replaced by another's (removed and made anew meanwhile) takes
    the new one. Shared locks keep their file.

    Each FileLock opens the file on its own, so two FileLocks of one process exclude each other
    like two processes do.

    Lifecycle: unlocked at construction; lock(), tryLock() or lockWithin() take it, the
    destructor or release() let it go. Threads: one FileLock is used by one thread at a time;
    any number of them may exist on one file.
*/
class FileLock
{
public:
    enum class Mode
    {
        exclusive,
        shared
    };

    explicit FileLock (const juce::File& lockFile, Mode mode = Mode::exclusive, bool removeWhenReleased = false);
    ~FileLock();

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

    /** Takes the lock when nobody else holds it in a conflicting mode; false when someone does,
        or when the lock file cannot be made (then isUnavailable() is true). */
    bool tryLock();

    /** Tries every few milliseconds until the lock is taken (true), the time is up or
        shouldGiveUp answers true (false). A negative time waits without a limit. */
    bool lockWithin (int milliseconds, const std::function<bool()>& shouldGiveUp = {});

    void release();

    bool isLocked() const noexcept { return fd >= 0; }

    /** The lock file could not be opened or made (a folder without write access): nothing can
        be excluded through it. */
    bool isUnavailable() const noexcept { return unavailable; }

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
    Mode mode;
    bool removeWhenReleased;
    bool unavailable = false;
    int fd = -1;
};
