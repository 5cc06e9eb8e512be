/*
 * Runs lists of schema statements as a unit and checks for schema objects by name, for the classes
 * that create and probe triggers and tables. Committing or rolling back is left to the owner of
 * the transaction.
 */
#include "library/schema/SchemaStatements.h"

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

juce::String executeSchemaStatements (SQLiteTransaction& transaction, const juce::StringArray& statements,
                                      const juce::String& failureText)
{
    for (const auto& sql : statements)
    {
        int result = 0;
        {
            // The inner block destroys the statement before the transaction is marked and the
            // connection's error text is read.
            SQLiteStatement statement (transaction, sql);
            result = statement.execute();
        }
        if (result != 0)
        {
            transaction.setFailed (true);
            const auto errors = transaction.getConnection().getErrorText();
            return errors.isNotEmpty() ? errors : failureText;
        }
    }
    return {};
}

bool schemaHoldsAll (SQLiteTransaction& transaction, const juce::StringArray& names)
{
    // The names are the schema's own constants, never outside input; they are quoted all the same.
    juce::StringArray quoted;
    for (const auto& name : names)
        quoted.add ("'" + name.replace ("'", "''") + "'");

    SQLiteStatement statement (transaction,
                               "SELECT count (*) FROM sqlite_master WHERE name IN (" + quoted.joinIntoString (",") + ");");
    statement.next();
    auto& row = statement.getResult();
    // Names must be distinct: a repeated one is counted once by the query but twice by size(),
    // giving false.
    return row.moveNext() && row.getInt64 (0) == (juce::int64) names.size();
}
