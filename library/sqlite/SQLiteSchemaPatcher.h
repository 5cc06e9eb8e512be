#pragma once

#include "library/sqlite/SchemaVersionTable.h"

/** Writes the revision a table has reached into "SchemaVersion".

    Lifecycle: made fresh for each revision write and discarded afterwards.
    Threads: runs on the thread of the transaction it is given.
*/
class SQLiteSchemaPatcher
{
public:
    SQLiteSchemaPatcher() = default;
    virtual ~SQLiteSchemaPatcher() = default;

    /** Replaces the table's row. Returns the transaction's whole error list joined with "\n"
        when it is not empty (an earlier error of the transaction counts as well), else the
        empty string. */
    juce::String setRevision (const SQLiteTable& table, SQLiteTransaction& transaction, int revision);

    SchemaVersionTable& getVersionTable() noexcept { return versionTable; }

private:
    SchemaVersionTable versionTable;
};
