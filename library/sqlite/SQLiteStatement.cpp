/*
 * Compiles, binds and steps one SQL text on a connection, which may supply a ready handle and is
 * given the handle back at the end. Callers bind values, step with execute(), insert() or next(),
 * and call reset() before binding again. A failed prepare leaves the handle null, which the later
 * calls check before they touch SQLite. Failed steps, including those of the embedded
 * SQLiteResult, pass through reportStepFailure().
 */
#include "library/sqlite/SQLiteStatement.h"

#include "library/sqlite/SQLiteConnection.h"
#include "library/sqlite/SQLiteLog.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "library/sqlite/SQLiteTurns.h"

#include <sqlite3.h>

SQLiteStatement::SQLiteStatement (SQLiteTransaction& transaction, const juce::String& statementSql)
    : database (transaction.getDatabase()), connection (transaction.getConnection()), sql (statementSql)
{
    prepare();
}

// The database member stays default-constructed here; preparing and stepping need only the
// connection.
SQLiteStatement::SQLiteStatement (SQLiteConnection& ownConnection, const juce::String& statementSql)
    : connection (ownConnection), sql (statementSql)
{
    prepare();
}

SQLiteStatement::~SQLiteStatement()
{
    // The handle is handed over under the same text that prepare() asks for, so a later statement
    // with identical SQL can skip compiling.
    if (handle != nullptr)
        connection.keepPreparedStatement (sql, handle);
    // A statement outside a transaction was its own: a wait it announced is over with it.
    if (connection.getHandle() != nullptr && sqlite3_get_autocommit (connection.getHandle()) != 0)
        SQLiteTurns::endOfWork();
}

void SQLiteStatement::prepare()
{
    if constexpr (SQLiteLog::debug >= SQLiteLog::minimumLevel)
        SQLiteLog::log (SQLiteLog::Category::statement, SQLiteLog::debug, "preparing statement " + sql);

    handle = connection.takePreparedStatement (sql);
    if (handle != nullptr)
        return;

    const auto numBytes = (int) sql.getNumBytesAsUTF8();
    // This code stands when the connection has no open handle, so that case takes the same failure
    // path as a compile error.
    auto rc = SQLITE_MISUSE;
    if (connection.getHandle() != nullptr)
        rc = sqlite3_prepare_v2 (connection.getHandle(), sql.toRawUTF8(), numBytes, &handle, nullptr);

    if (rc != SQLITE_OK)
    {
        // A null handle is what isPrepared() reports and what turns later calls into plain failure
        // returns.
        handle = nullptr;
        connection.noteFailure (connection.getHandle() != nullptr ? sqlite3_errcode (connection.getHandle()) : rc);
        connection.reportError (prepareFailure);
        connection.reportError (connection.getLastErrorMessage());
        connection.reportError (" in sql: " + sql);
    }
}

void SQLiteStatement::reportStepFailure (const char* fixedText, int code)
{
    connection.noteFailure (code);
    connection.reportError (fixedText);
    connection.reportError (connection.getLastErrorMessage());
    connection.reportError (" with sql: " + sql);
}

int SQLiteStatement::execute()
{
    if (handle == nullptr)
        return -1;

    const auto rc = sqlite3_step (handle);
    if (rc == SQLITE_DONE)
        return 0;

    reportStepFailure (executeFailure, rc);
    return rc;
}

juce::int64 SQLiteStatement::insert()
{
    if (handle == nullptr)
        return -1;

    const auto rc = sqlite3_step (handle);
    // SQLite keeps the last row id per connection, so it is read straight after the step, before
    // another insertion can replace it. An INSERT that skips its row, such as INSERT OR IGNORE,
    // gives the id of an earlier one.
    if (rc == SQLITE_DONE)
        return sqlite3_last_insert_rowid (connection.getHandle());

    reportStepFailure (insertFailure, rc);
    return -1;
}

void SQLiteStatement::next()
{
    if (handle == nullptr)
        return;

    // Both flags are cleared before the step: an empty or failed query then shows no old row, and
    // moveNext() hands out the newly loaded row first.
    rowLoaded = false;
    result.started = false;

    const auto rc = sqlite3_step (handle);
    if (rc == SQLITE_ROW)
        rowLoaded = true;
    else if (rc != SQLITE_DONE)
        reportStepFailure (selectFailure, rc);
}

// The bind methods only return their result code and report nothing on the connection. SQLite
// refuses to bind to a statement that has been stepped to a row and not reset.
int SQLiteStatement::bindText (int index, const juce::String& text)
{
    if (handle == nullptr)
        return SQLITE_MISUSE;

    // SQLITE_TRANSIENT: SQLite copies the text, so a temporary string may be bound safely.
    return sqlite3_bind_text (handle, index, text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), SQLITE_TRANSIENT);
}

int SQLiteStatement::bindInt (int index, int value)
{
    return handle != nullptr ? sqlite3_bind_int (handle, index, value) : SQLITE_MISUSE;
}

int SQLiteStatement::bindInt64 (int index, juce::int64 value)
{
    return handle != nullptr ? sqlite3_bind_int64 (handle, index, (sqlite3_int64) value) : SQLITE_MISUSE;
}

void SQLiteStatement::reset()
{
    rowLoaded = false;
    result.started = false;

    // Resetting keeps the bound values, so only the parameters that change need binding again.
    if (handle != nullptr)
        sqlite3_reset (handle);
}
