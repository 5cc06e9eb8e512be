#pragma once

#include <juce_core/juce_core.h>

class SQLiteTable;
class SQLiteTransaction;

/** One step of a declared table's history: apply() brings the table from revision - 1 to
    revision inside the caller's transaction and returns the error text, empty on success.

    A patch is owned by its table, which sets its revision to its 1-based position when it is
    appended (SQLiteTable::addPatch).

    Threads: runs on the thread of the transaction it is given.
*/
class SqlitePatch
{
public:
    virtual ~SqlitePatch() = default;

    virtual juce::String apply (SQLiteTransaction& transaction) = 0;

    int getRevision() const noexcept { return revision; }
    void setRevision (int newRevision) noexcept { revision = newRevision; }

private:
    int revision = 0;
};

/** Empties a table and writes its default content again. */
class ResetContentPatch : public SqlitePatch
{
public:
    explicit ResetContentPatch (SQLiteTable& tableToReset) : table (tableToReset) {}

    juce::String apply (SQLiteTransaction& transaction) override;

private:
    SQLiteTable& table; // not owned: the table that owns this patch
};

/** Runs one SQL text. */
class SingleUpdatePatch : public SqlitePatch
{
public:
    explicit SingleUpdatePatch (const juce::String& updateSql) : sql (updateSql) {}

    juce::String apply (SQLiteTransaction& transaction) override;

    const juce::String& getSql() const noexcept { return sql; }

private:
    juce::String sql;
};
