#include "library/sqlite/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool sameInode (int fd, const juce::File& file)
{
    struct stat opened, named;
    return ::fstat (fd, &opened) == 0 && ::stat (file.getFullPathName().toRawUTF8(), &named) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
} // namespace

FileLock::FileLock (const juce::File& lockFile, Mode lockMode, bool removeWhenDone)
    : file (lockFile), mode (lockMode), removeWhenReleased (removeWhenDone && lockMode == Mode::exclusive)
{
}

FileLock::~FileLock()
{
    release();
}

bool FileLock::tryLock()
{
    if (fd >= 0)
        return true;

    // A few rounds at most: each one that fails met a file that its holder removed meanwhile.
    for (int round = 0; round < 8; ++round)
    {
        const int opened = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (opened < 0)
        {
            unavailable = true;
            return false;
        }
        unavailable = false;

        if (::flock (opened, (mode == Mode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        {
            ::close (opened);
            return false;
        }
        // Locked, but perhaps a file that its last holder removed before we had it locked: the
        // lock is then on a file nobody else will find.
        if (! removeWhenReleased || sameInode (opened, file))
        {
            fd = opened;
            return true;
        }
        ::close (opened);
    }
    return false;
}

bool FileLock::lockWithin (int milliseconds, const std::function<bool()>& shouldGiveUp)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int attempt = 0;; ++attempt)
    {
        if (tryLock())
            return true;
        if (unavailable || (shouldGiveUp && shouldGiveUp()))
            return false;
        if (milliseconds >= 0 && juce::Time::getMillisecondCounterHiRes() - start >= milliseconds)
            return false;
        // Short steps first: a holder between two pieces of work lets go for moments only.
        juce::Thread::sleep (attempt < 50 ? 1 : 5);
    }
}

void FileLock::release()
{
    if (fd < 0)
        return;
    // Removed while still locked: whoever opens the name next makes a new file, and one that
    // opened the old file meanwhile sees that it is no longer the one at the name.
    if (removeWhenReleased)
        file.deleteFile();
    ::flock (fd, LOCK_UN);
    ::close (fd);
    fd = -1;
}
