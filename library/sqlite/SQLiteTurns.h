#pragma once

#include <juce_core/juce_core.h>

struct sqlite3;

/** How the connections to one database file, in this process and in others (the player and the
    downloader), take turns when they meet a lock.

    Every handle of this layer waits for another connection's lock through waitForLock instead
    of SQLite's busy timeout: it looks again every millisecond at first (a writer between two
    short transactions lets go for moments only, and a waiter that sleeps 25 or 100 ms as the
    busy timeout does would miss them), and gives up after SQLiteConnection::getBusyTimeoutMs()
    or when its thread's work is interrupted (SQLiteInterruption).

    A waiting thread also announces that it waits, with a shared FileLock on the file's
    "-waiting" file beside the database, until its transaction ends (endOfWork; a statement
    outside a transaction ends its own). A writer that
    works in many short transactions (an import) calls giveTurns between two of them: while
    anybody announces a wait it holds back, for at most the given time, so that the waiting
    connections (the other program's rating, the browser's read) get the file between its
    transactions instead of meeting its next one.

    Threads: any thread; a thread's announcement is its own (thread-local) and covers the one
    transaction it is running.
*/
class SQLiteTurns
{
public:
    /** Makes the handle wait for locks as above (replaces any busy timeout). */
    static void installWaiting (sqlite3* handle);

    /** Withdraws the calling thread's announcement, if it made one: its transaction has ended. */
    static void endOfWork();

    /** Holds back while connections announce that they wait for the file at databasePath, for
        at most maxWaitMs; returns whether anybody was waiting. */
    static bool giveTurns (const juce::String& databasePath, int maxWaitMs);

    /** The longest time the calling thread waited for another connection's lock since the
        last call, in milliseconds (0 when it never waited); the count starts anew. */
    static double takeLongestWaitMs();

    /** The file whose shared locks announce waiting connections. */
    static juce::File getAnnouncementFile (const juce::String& databasePath);

    SQLiteTurns() = delete;
};
