#pragma once

#include "library/sqlite/SQLiteTable.h"

/** The table "SchemaVersion", which records the revision each declared table has reached:
    one row per table name (compared without case) and the rows ('Global', 0) and
    ('SchemaVersion', 0). It has no patches and is created on demand.

    Lifecycle: made fresh for each revision lookup or write and discarded afterwards.
    Threads: as SQLiteTable.
*/
class SchemaVersionTable : public SQLiteTable
{
public:
    SchemaVersionTable();
    ~SchemaVersionTable() override = default;

    /** Creates the table when it is missing; an existing table is left as it is. */
    juce::String updateToRevision (SQLiteTransaction& transaction) override;

    void insertDefaultContent (SQLiteTransaction& transaction) override;

    /** The stored revision of the table, 0 when none is stored. */
    static int getRevision (SQLiteTransaction& transaction, const SQLiteTable& table);
};
