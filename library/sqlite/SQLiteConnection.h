#pragma once

#include "library/sqlite/SQLiteConnectionPool.h"

#include <juce_core/juce_core.h>

struct sqlite3;
struct sqlite3_stmt;

/** One open connection to a database file, owned by one transaction.

    The constructor opens (and if necessary creates) the file; when that fails, or the file is
    refused (SQLiteDatabase::refusePath), the connection keeps no handle and every statement
    prepared on it fails. Every error text reported while the connection lives is logged and
    collected in order, so that callers can turn the whole list into one message; the list is
    never cleared.

    Every connection waits for other connections' locks (SQLiteTurns) so that two processes
    (the player and the downloader) or two threads can use the file at once: a statement that
    finds the file locked waits up to the busy timeout (10 s unless changed) for the other side
    instead of failing at once. The timeout is process-wide and read while a statement waits;
    tests that provoke a lock failure shorten it so that they need not wait 10 s.

    A pooled connection borrows its handle from SQLiteConnectionPool and hands it back when
    destroyed, so consecutive transactions reuse one open file with its cache and its prepared
    statements; its list of errors is still its own. Transactions use pooled connections.

    A connection opened by a thread in a SQLiteInterruption scope stops its statements when the
    scope's flag is set.

    Threads: used by one thread at a time (the thread running its transaction).
*/
class SQLiteConnection
{
public:
    /** How long a statement waits for a lock held by another connection, unless changed. */
    static constexpr int defaultBusyTimeoutMs = 10000;

    /** The busy timeout that connections opened from now on install (any thread). */
    static int getBusyTimeoutMs() noexcept;
    static void setBusyTimeoutMs (int milliseconds) noexcept;

    enum class Reuse
    {
        fresh,  ///< opens the file and closes it when destroyed
        pooled  ///< borrows an open handle of the file and returns it when destroyed
    };

    explicit SQLiteConnection (const juce::String& path, Reuse reuse = Reuse::fresh);
    virtual ~SQLiteConnection();

    SQLiteConnection (const SQLiteConnection&) = delete;
    SQLiteConnection& operator= (const SQLiteConnection&) = delete;

    /** Logs the text at ERROR under "SQLiteConnection" and appends it to the error list. */
    void reportError (const juce::String& text);

    /** The current error message of the handle (for the texts that accompany a failure). */
    juce::String getLastErrorMessage() const;

    /** The primary SQLite result code of the last failure on this connection (SQLITE_BUSY,
        SQLITE_CORRUPT and so on; SQLITE_CANTOPEN when the file could not be opened), 0 when
        nothing failed. */
    int getLastFailureCode() const noexcept { return lastFailureCode; }
    void noteFailure (int code) noexcept { lastFailureCode = code & 0xff; }

    const juce::StringArray& getErrors() const noexcept { return errors; }
    bool hasErrors() const noexcept { return ! errors.isEmpty(); }
    juce::String getErrorText() const { return errors.joinIntoString ("\n"); }

    sqlite3* getHandle() const noexcept { return handle; }

    /** The rows that the last INSERT, UPDATE or DELETE on this connection changed. */
    int countChanges() const;

    /** A statement of that text prepared before on this handle, now the caller's; null when
        there is none (or the connection is not pooled). */
    sqlite3_stmt* takePreparedStatement (const juce::String& sql);

    /** Hands a statement back for the next use of its text on this handle; finalizes it when
        the connection is not pooled. */
    void keepPreparedStatement (const juce::String& sql, sqlite3_stmt* statement);

    /** Tells the pool that every page of the file was read through this handle. */
    void markWarm() noexcept { lease.warm = true; }
    bool isWarm() const noexcept { return lease.warm; }

private:
    sqlite3* handle = nullptr;
    SQLiteConnectionPool::Lease lease; // the borrowed handle, when pooled
    juce::StringArray errors;
    int lastFailureCode = 0;
    bool watchesInterruption = false; // opened in a SQLiteInterruption scope
};
