/*
 * Lets database connections wait for each other's locks and lets a busy writer notice them. SQLite
 * calls waitForLock when a handle meets a lock; it holds a shared file lock as a sign of waiting,
 * which endOfWork drops. giveTurns probes the same file with an exclusive lock, which it cannot
 * get while a shared one is held.
 */
#include "library/sqlite/SQLiteTurns.h"

#include "library/sqlite/FileLock.h"
#include "library/sqlite/SQLiteConnection.h"
#include "library/sqlite/SQLiteInterruption.h"

#include <sqlite3.h>

#include <memory>
#include <utility>

namespace
{
/** The calling thread's announcement and when its current wait began. */
struct ThreadWait
{
    std::unique_ptr<FileLock> announcement;
    double waitStart = 0.0;
    double longestWait = 0.0;
};

ThreadWait& threadWait()
{
    thread_local ThreadWait wait;
    return wait;
}

void announce (sqlite3* handle)
{
    auto& wait = threadWait();
    const char* name = sqlite3_db_filename (handle, "main");
    if (name == nullptr || *name == 0)
        return; // a database without a file: nobody else can wait for it
    const auto file = SQLiteTurns::getAnnouncementFile (juce::String::fromUTF8 (name));
    if (wait.announcement != nullptr && wait.announcement->getFile() == file && wait.announcement->isLocked())
        return;
    wait.announcement = std::make_unique<FileLock> (file, FileLock::Mode::shared);
    // Refused only for the moment in which a writer looks whether anybody waits: the next
    // call tries again.
    wait.announcement->tryLock();
}

// SQLite passes the number of earlier calls for the same lock, so 0 marks a new wait. Returning 0
// gives up and 1 makes SQLite try the lock again.
int waitForLock (void* context, int count)
{
    auto& wait = threadWait();
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (count == 0)
        wait.waitStart = now;
    announce (static_cast<sqlite3*> (context));

    if (SQLiteInterruption::isInterrupted() || now - wait.waitStart >= SQLiteConnection::getBusyTimeoutMs())
        return 0;
    // Calls 0 to 99 sleep 1 ms each; from call 100 on the pause is 5 ms.
    juce::Thread::sleep (count < 100 ? 1 : 5);
    wait.longestWait = juce::jmax (wait.longestWait, juce::Time::getMillisecondCounterHiRes() - wait.waitStart);
    return 1;
}
} // namespace

void SQLiteTurns::installWaiting (sqlite3* handle)
{
    if (handle != nullptr)
        sqlite3_busy_handler (handle, waitForLock, handle);
}

void SQLiteTurns::endOfWork()
{
    threadWait().announcement.reset();
}

double SQLiteTurns::takeLongestWaitMs()
{
    return std::exchange (threadWait().longestWait, 0.0);
}

bool SQLiteTurns::giveTurns (const juce::String& databasePath, int maxWaitMs)
{
    FileLock nobodyWaits (getAnnouncementFile (databasePath), FileLock::Mode::exclusive);
    // Getting the exclusive lock at once proves that nobody announces a wait, so the writer goes
    // on without a pause.
    if (nobodyWaits.tryLock() || nobodyWaits.isUnavailable())
        return false;
    nobodyWaits.lockWithin (maxWaitMs);
    return true;
}

juce::File SQLiteTurns::getAnnouncementFile (const juce::String& databasePath)
{
    return juce::File (databasePath + "-waiting");
}
