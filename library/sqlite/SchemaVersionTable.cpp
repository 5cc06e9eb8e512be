/*
 * Keeps the revision numbers of the declared tables in a table of their own, which is itself built
 * through the SQLiteTable declaration and creation code.
 */
#include "library/sqlite/SchemaVersionTable.h"

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

SchemaVersionTable::SchemaVersionTable() : SQLiteTable ("SchemaVersion")
{
    // The three flags are indexed, unique and noCase.
    addColumn ("tableName", Text, true, true, true);
    addColumn ("revision", Integer);
}

juce::String SchemaVersionTable::updateToRevision (SQLiteTransaction& transaction)
{
    if (exists (transaction))
        return {};

    return createTable (transaction);
}

void SchemaVersionTable::insertDefaultContent (SQLiteTransaction& transaction)
{
    // The values carry no column list, so they must follow the order of the addColumn calls.
    SQLiteStatement insert (transaction, "INSERT INTO " + getName() + " VALUES ('Global', 0);");
    insert.insert();
}

int SchemaVersionTable::getRevision (SQLiteTransaction& transaction, const SQLiteTable& table)
{
    SQLiteStatement query (transaction, "SELECT revision FROM SchemaVersion where tableName=?");
    query.bindText (1, table.getName());
    query.next();
    return query.getResult().getInt (0);
}
