#pragma once

#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteResult.h"

struct sqlite3_stmt;
class SQLiteConnection;
class SQLiteTransaction;

/** One prepared statement of a transaction.

    The constructor prepares the text on the transaction's connection; a failure leaves no
    handle and reports three texts on the connection: the fixed failure text, SQLite's message
    and the SQL. Values are bound by 1-based index; bound text is copied, so the caller's string
    need not outlive the step. execute() is for statements that return no rows, insert() for
    INSERT (it returns the new row id), next() loads the first row of a query, which the
    embedded SQLiteResult then iterates. reset() rewinds the statement so it can be bound and
    stepped again.

    Nothing here throws: failures are return values plus texts on the connection.

    Threads: used by the thread of its transaction; destroyed before the transaction.
*/
class SQLiteStatement
{
public:
    SQLiteStatement (SQLiteTransaction& transaction, const juce::String& sql);

    /** A statement outside any transaction, on a connection the caller owns and keeps open
        while the statement lives. */
    SQLiteStatement (SQLiteConnection& connection, const juce::String& sql);
    virtual ~SQLiteStatement();

    SQLiteStatement (const SQLiteStatement&) = delete;
    SQLiteStatement& operator= (const SQLiteStatement&) = delete;

    /** Steps once: 0 when done, -1 without a handle, else the SQLite result code (100 when a
        row came back, which counts as a failure). */
    int execute();

    /** Steps once: the new row id when done, else -1. */
    juce::int64 insert();

    /** Steps once and loads the first row, if any. */
    void next();

    int bindText (int index, const juce::String& text);
    int bindInt (int index, int value);
    int bindInt64 (int index, juce::int64 value);

    void reset();

    SQLiteResult& getResult() noexcept { return result; }
    bool hasRow() const noexcept { return rowLoaded; }
    bool isPrepared() const noexcept { return handle != nullptr; }
    const juce::String& getSql() const noexcept { return sql; }

private:
    friend class SQLiteResult;

    // The fixed texts that open the three error entries of a failure.
    static constexpr const char* prepareFailure = "SQLiteQuery failed to prepare statement:";
    static constexpr const char* executeFailure =
        "SQLiteQuery failed to execute an inserting/updating/creating/altering query:";
    static constexpr const char* insertFailure = "SQLiteQuery failed to execute an inserting query:";
    static constexpr const char* selectFailure = "SQLiteQuery failed to execute an select query:";

    void prepare();
    void reportStepFailure (const char* fixedText, int code);

    SQLiteDatabase database;
    SQLiteConnection& connection;
    juce::String sql;
    sqlite3_stmt* handle = nullptr;
    SQLiteResult result { *this };
    bool rowLoaded = false;
};
