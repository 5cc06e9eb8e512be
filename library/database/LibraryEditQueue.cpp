/*
 * Edits go into a deque under one mutex, and a single worker thread takes them from the front and
 * writes each in a transaction of its own. One condition variable carries every change of state: a
 * new edit, a release, closing and the end of a write all notify it, and the worker and
 * waitUntilWritten() each test their own condition on it. The edit's callbacks and onFailure run
 * with the mutex released, so they can post, hold or release without locking themselves out.
 */
#include "library/database/LibraryEditQueue.h"

#include "library/sqlite/SQLiteConnection.h"
#include "library/sqlite/SQLiteTransaction.h"

#include <sqlite3.h>

namespace
{
juce::String reasonFor (const SQLiteConnection& connection)
{
    switch (connection.getLastFailureCode())
    {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "another program kept the library database busy for too long";
        case SQLITE_CANTOPEN:
            return "the library database could not be opened";
        case SQLITE_FULL:
            return "the disk is full";
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return "the library database cannot be written";
        default:
            break;
    }
    // SQLite's own words (damage: "database disk image is malformed"). The wrapper reports
    // each failure as its fixed text, SQLite's message and the SQL.
    const auto& errors = connection.getErrors();
    // The second entry is SQLite's message; with fewer than two entries whatever was recorded is
    // joined, which for no entries gives an empty text.
    return errors.size() > 1 ? errors[1] : errors.joinIntoString (" ");
}
} // namespace

LibraryEditQueue::LibraryEditQueue() : juce::Thread ("Library edits")
{
}

LibraryEditQueue::~LibraryEditQueue()
{
    {
        const std::lock_guard guard (lock);
        closing = true;
        // Closing also lifts the hold: the worker's wait is not satisfied by a held queue that
        // still has edits, so the join below would never return.
        held = false;
    }
    changed.notify_all();
    waitForThreadToExit (-1);
}

void LibraryEditQueue::post (Edit edit)
{
    {
        const std::lock_guard guard (lock);
        // The clock starts here, not at the first attempt. An edit that sat 130000 ms behind
        // others is already past giveUpMs, so it gets one attempt and no retry if the file is
        // busy.
        queue.push_back ({ std::move (edit), juce::Time::getMillisecondCounterHiRes() });
    }
    changed.notify_all();
    if (! isThreadRunning())
        startThread();
}

void LibraryEditQueue::hold()
{
    const std::lock_guard guard (lock);
    held = true;
}

void LibraryEditQueue::release()
{
    {
        const std::lock_guard guard (lock);
        held = false;
    }
    changed.notify_all();
}

bool LibraryEditQueue::waitUntilWritten (int timeoutMs)
{
    std::unique_lock guard (lock);
    const auto idle = [this] { return queue.empty() && writing == 0; };
    if (timeoutMs < 0)
    {
        changed.wait (guard, idle);
        return true;
    }
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), idle);
}

void LibraryEditQueue::run()
{
    for (;;)
    {
        Queued next;
        {
            std::unique_lock guard (lock);
            changed.wait (guard, [this] { return (! held && ! queue.empty()) || (closing && queue.empty()); });
            if (queue.empty())
                return; // closing, and everything is written
            next = std::move (queue.front());
            queue.pop_front();
            // Raised under the same lock as the pop, so that waitUntilWritten() cannot see an
            // empty queue while the last edit is still being written.
            ++writing;
        }
        writeOne (next.edit, next.madeAt);
        {
            const std::lock_guard guard (lock);
            --writing;
        }
        changed.notify_all();
    }
}

void LibraryEditQueue::writeOne (Edit& edit, double madeAt)
{
    for (;;)
    {
        SQLiteTransaction transaction (SQLiteTransaction::Locking::immediate);
        auto& connection = transaction.getConnection();
        juce::String problem;
        if (! connection.hasErrors())
            problem = edit.write (transaction);
        const bool failed = connection.hasErrors();
        transaction.setFailed (failed);
        const bool ended = transaction.end() == 0;

        if (! failed && ended)
        {
            if (problem.isNotEmpty() && onFailure != nullptr)
                onFailure ({ edit.description, problem, 0 });
            if (edit.done != nullptr)
                edit.done (true);
            return;
        }

        // The file was busy for a whole busy timeout (the other program's long write): the edit
        // waits on, unless the library is closing.
        const auto code = connection.getLastFailureCode();
        bool closingNow;
        {
            const std::lock_guard guard (lock);
            closingNow = closing;
        }
        const bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
        if (busy && ! closingNow && juce::Time::getMillisecondCounterHiRes() - madeAt < giveUpMs)
        {
            juce::Thread::sleep (20);
            // The whole edit runs again in a new transaction, so write can be called several times
            // for one edit, whereas done is called once, with the final outcome.
            continue;
        }

        if (onFailure != nullptr)
            onFailure ({ edit.description, reasonFor (connection), code });
        if (edit.done != nullptr)
            edit.done (false);
        return;
    }
}
