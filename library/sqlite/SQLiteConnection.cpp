/*
 * Opens one database handle, its own or one lent by the pool, and gives it up in the matching way
 * at the end. The constructor asks for a refusal first, then borrows or opens; when that fails,
 * handle stays null, which countChanges() and getLastErrorMessage() check. A failure leaves its
 * code through noteFailure() and its text through reportError(). The lease is filled only for
 * pooled connections and decides how the destructor and the prepared statement methods act.
 */
#include "library/sqlite/SQLiteConnection.h"

#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteIdSource.h"
#include "library/sqlite/SQLiteInterruption.h"
#include "library/sqlite/SQLiteLog.h"
#include "library/sqlite/SQLiteTurns.h"

#include <sqlite3.h>

#include <atomic>

SQLiteConnection::SQLiteConnection (const juce::String& path, Reuse reuse)
{
    // A refused file (a damaged library) is not opened at all, so nothing writes over it.
    if (const auto refusal = SQLiteDatabase::getRefusal (path); refusal.isNotEmpty())
    {
        noteFailure (SQLITE_CANTOPEN);
        reportError ("Failed to open database at " + path + ": " + refusal);
        return;
    }

    if (reuse == Reuse::pooled)
    {
        juce::String failure;
        lease = SQLiteConnectionPool::acquire (path, failure);
        handle = lease.handle;
        if (handle == nullptr)
        {
            noteFailure (SQLITE_CANTOPEN);
            reportError ("Failed to open database at " + path + ": " + failure);
        }
        watchesInterruption = SQLiteInterruption::watch (handle);
        return;
    }

    sqlite3* opened = nullptr;
    const auto rc = sqlite3_open_v2 (path.toRawUTF8(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);

    if (rc != SQLITE_OK)
    {
        // Copied before the close below, because the message belongs to the handle.
        const juce::String message = opened != nullptr ? juce::String::fromUTF8 (sqlite3_errmsg (opened))
                                                       : juce::String (sqlite3_errstr (rc));
        // SQLite hands out a handle even when the open fails; it must still be closed.
        sqlite3_close_v2 (opened);
        noteFailure (rc);
        reportError ("Failed to open database at " + path + ": " + message);
        return;
    }

    handle = opened;
    // A fresh handle is set up here; a pooled one had both of these done when the pool opened it.
    SQLiteTurns::installWaiting (handle);
    SQLiteIdSource::registerWith (handle);
    watchesInterruption = SQLiteInterruption::watch (handle);
}

namespace
{
// One value for the whole process. Relaxed access is enough because no other data is published
// through it.
std::atomic<int> busyTimeout { SQLiteConnection::defaultBusyTimeoutMs };
}

int SQLiteConnection::getBusyTimeoutMs() noexcept
{
    return busyTimeout.load (std::memory_order_relaxed);
}

void SQLiteConnection::setBusyTimeoutMs (int milliseconds) noexcept
{
    // A negative time is stored as 0.
    busyTimeout.store (juce::jmax (0, milliseconds), std::memory_order_relaxed);
}

SQLiteConnection::~SQLiteConnection()
{
    SQLiteTurns::endOfWork();
    // The watch ends while the handle is still open and before the pool can lend it to another
    // connection.
    if (watchesInterruption)
        SQLiteInterruption::unwatch (handle);
    if (lease.handle != nullptr)
        SQLiteConnectionPool::release (lease);
    // close_v2 defers the close until any statement still alive has been finalized.
    else if (handle != nullptr)
        sqlite3_close_v2 (handle);
}

sqlite3_stmt* SQLiteConnection::takePreparedStatement (const juce::String& sql)
{
    // Null tells the caller to prepare the statement itself, which a fresh connection always has
    // to do.
    return lease.statements != nullptr ? lease.statements->take (sql) : nullptr;
}

void SQLiteConnection::keepPreparedStatement (const juce::String& sql, sqlite3_stmt* statement)
{
    if (lease.statements != nullptr)
        lease.statements->give (sql, statement);
    else
        sqlite3_finalize (statement);
}

void SQLiteConnection::reportError (const juce::String& text)
{
    // A statement stopped on request is no fault worth a log line.
    if (! (watchesInterruption && SQLiteInterruption::isInterrupted()))
        SQLiteLog::log (SQLiteLog::Category::connection, SQLiteLog::error, text);
    // Added even when the log line was skipped, so callers still see that the statement was
    // stopped.
    errors.add (text);
}

int SQLiteConnection::countChanges() const
{
    return handle != nullptr ? sqlite3_changes (handle) : 0;
}

juce::String SQLiteConnection::getLastErrorMessage() const
{
    if (handle == nullptr)
        return "database is not open";

    return juce::String::fromUTF8 (sqlite3_errmsg (handle));
}
