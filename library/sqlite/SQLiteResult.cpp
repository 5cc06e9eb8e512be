/*
 * Walks the rows of a statement by stepping the handle the statement owns. Both classes share
 * rowLoaded: a step sets it, and the getters touch the handle only while it is true.
 */
#include "library/sqlite/SQLiteResult.h"

#include "library/sqlite/SQLiteStatement.h"

#include <sqlite3.h>

bool SQLiteResult::moveNext()
{
    if (! statement.rowLoaded)
        return false;

    // SQLiteStatement::next has already stepped to the first row, so the first call only hands it
    // out; stepping here would skip it.
    if (! started)
    {
        started = true;
        return true;
    }

    if (next() != 0)
        return false;

    started = true;
    return statement.rowLoaded;
}

int SQLiteResult::next()
{
    // Cleared before the step, so the end of the rows or a failure leaves no row to read.
    statement.rowLoaded = false;

    if (statement.handle == nullptr)
        return SQLITE_MISUSE;

    const auto rc = sqlite3_step (statement.handle);
    if (rc == SQLITE_DONE)
        return 0;

    if (rc == SQLITE_ROW)
    {
        statement.rowLoaded = true;
        return 0;
    }

    statement.reportStepFailure (SQLiteStatement::selectFailure, rc);
    return rc;
}

juce::String SQLiteResult::getText (int column) const
{
    if (! statement.rowLoaded)
        return {};

    const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement.handle, column));
    if (text == nullptr)
        return {};

    return juce::String::fromUTF8 (text, sqlite3_column_bytes (statement.handle, column));
}

int SQLiteResult::getInt (int column) const
{
    return statement.rowLoaded ? sqlite3_column_int (statement.handle, column) : 0;
}

juce::int64 SQLiteResult::getInt64 (int column) const
{
    return statement.rowLoaded ? (juce::int64) sqlite3_column_int64 (statement.handle, column) : 0;
}
