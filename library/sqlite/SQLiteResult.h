#pragma once

#include <juce_core/juce_core.h>

class SQLiteStatement;

/** The row cursor of a statement, embedded in it.

    After SQLiteStatement::next has loaded the first row, moveNext() hands that row out and then
    steps to each following row; the column getters read the current row. Reading a column
    when no row is loaded gives the empty text or 0.

    Threads: as its statement.
*/
class SQLiteResult
{
public:
    explicit SQLiteResult (SQLiteStatement& owner) noexcept : statement (owner) {}
    virtual ~SQLiteResult() = default;

    SQLiteResult (const SQLiteResult&) = delete;
    SQLiteResult& operator= (const SQLiteResult&) = delete;

    /** True while a row is available: first the row loaded by SQLiteStatement::next, then each
        following row. */
    bool moveNext();

    /** Steps to the next row: 0 when a row was loaded or the rows ended, else the SQLite code. */
    int next();

    juce::String getText (int column) const;
    int getInt (int column) const;
    juce::int64 getInt64 (int column) const;

private:
    friend class SQLiteStatement;

    bool started = false;
    SQLiteStatement& statement;
};
