/*
 * Carries out the two kinds of patch within the caller's transaction, reporting a failed statement
 * through the connection's error text.
 */
#include "library/sqlite/SqlitePatch.h"

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTable.h"
#include "library/sqlite/SQLiteTransaction.h"

juce::String ResetContentPatch::apply (SQLiteTransaction& transaction)
{
    SQLiteStatement deleteAll (transaction, "DELETE FROM " + table.getName() + ";");
    // A failed delete stops here, so default rows are not inserted beside the old content.
    if (deleteAll.execute() != 0)
        return transaction.getConnection().getErrorText();

    table.insertDefaultContent (transaction);
    return {};
}

juce::String SingleUpdatePatch::apply (SQLiteTransaction& transaction)
{
    SQLiteStatement statement (transaction, sql);
    if (statement.execute() != 0)
        return transaction.getConnection().getErrorText();

    return {};
}
