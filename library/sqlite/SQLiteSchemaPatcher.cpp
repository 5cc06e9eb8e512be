/*
 * Records a table's revision by deleting its old row and inserting a new one in the caller's
 * transaction.
 */
#include "library/sqlite/SQLiteSchemaPatcher.h"

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

juce::String SQLiteSchemaPatcher::setRevision (const SQLiteTable& table, SQLiteTransaction& transaction, int revision)
{
    // Table names are declared in code, never taken from outside.
    const auto& versionName = versionTable.getName();
    {
        SQLiteStatement remove (transaction, "DELETE FROM " + versionName + " WHERE tableName='" + table.getName() + "';");
        remove.execute();
    }
    {
        SQLiteStatement insert (transaction, "INSERT INTO " + versionName + " VALUES ('" + table.getName() + "',"
                                                 + juce::String (revision) + ")");
        insert.insert();
    }

    // The results of both statements are ignored above because a failed prepare or step adds its
    // texts to the connection, where they are read here.
    return transaction.getConnection().getErrorText();
}
