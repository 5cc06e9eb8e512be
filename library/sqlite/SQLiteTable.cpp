/*
 * Holds the declaration of one table, its columns, indexes and patches, and turns it into SQL.
 * updateToRevision() creates a missing table at its current revision; for an existing one it
 * applies the patches above the stored revision. Failures travel as text: statements add them to
 * the connection, and a non-empty result marks the transaction as failed. The order of declaration
 * matters, since the first column becomes the primary key and a patch's position sets its
 * revision.
 */
#include "library/sqlite/SQLiteTable.h"

#include "library/sqlite/SQLiteLog.h"
#include "library/sqlite/SQLiteSchemaPatcher.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "library/sqlite/SchemaVersionTable.h"

SQLiteTable::SQLiteTable (const juce::String& tableName) : name (tableName)
{
}

SQLiteTable::~SQLiteTable() = default;

juce::String SQLiteTable::typeName (int type)
{
    switch (type)
    {
        case Integer: return "INTEGER";
        case Float: return "FLOAT";
        case Text: return "TEXT";
        // Any other value gives the empty text, which addColumn() takes as the sign of an
        // unsupported type.
        default: break;
    }
    return {};
}

void SQLiteTable::addColumn (const juce::String& columnName, ColumnType type, bool indexed, bool unique, bool noCase)
{
    if (typeName (type).isEmpty())
    {
        SQLiteLog::log (SQLiteLog::Category::table, SQLiteLog::error,
                        "SQLiteTable: unsupported type " + juce::String ((int) type) + " for column " + columnName
                            + " in table " + name);
        return;
    }

    // The index, unique and no-case lists hold this position, not the name. A rejected column
    // returned earlier, so it takes no position and the lists stay in step.
    const auto position = columnNames.size();
    columnNames.add (columnName);
    columnTypes.add ((int) type);

    if (indexed)
        indexedColumns.add (position);
    if (unique)
        uniqueColumns.add (position);
    if (noCase)
        noCaseColumns.add (position);
}

void SQLiteTable::addIndex (const juce::String& columnList)
{
    compositeIndexes.add (columnList);
}

void SQLiteTable::addPatch (std::unique_ptr<SqlitePatch> patch)
{
    // Revisions count from 1: the patch at index 0 brings the table to revision 1.
    // updateToRevision() relies on this offset.
    patch->setRevision (patches.size() + 1);
    patches.add (patch.release());
}

void SQLiteTable::addUpdatePatch (const juce::String& sql)
{
    addPatch (std::make_unique<SingleUpdatePatch> (sql));
}

// Adds nothing by default. createTable() calls it once the table and its indexes exist, before the
// revision is written.
void SQLiteTable::insertDefaultContent (SQLiteTransaction&)
{
}

bool SQLiteTable::exists (SQLiteTransaction& transaction) const
{
    SQLiteStatement query (transaction, "select 1 FROM sqlite_master WHERE type='table' and name='" + name + "'");
    query.next();
    return query.hasRow();
}

bool SQLiteTable::needsUpdate (SQLiteTransaction& transaction) const
{
    // A missing table needs no look at its revision, since updateToRevision() will create it.
    if (! exists (transaction))
        return true;

    // The version table must itself be up to date before a revision is read from it.
    SchemaVersionTable().updateToRevision (transaction);
    return SchemaVersionTable::getRevision (transaction, *this) != getCurrentRevision();
}

juce::StringArray SQLiteTable::getCreateStatements() const
{
    juce::StringArray statements;

    juce::String createSql = "CREATE TABLE IF NOT EXISTS " + name + " (";
    for (int i = 0; i < columnNames.size(); ++i)
    {
        if (i > 0)
            createSql << ",";

        // For a table T with an Integer column id and a no-case Text column name, the loop yields
        // "CREATE TABLE IF NOT EXISTS T (id INTEGER PRIMARY KEY,name TEXT COLLATE NOCASE);".
        createSql << columnNames[i] << " " << typeName (columnTypes[i]);

        // The first column is the primary key and never gets UNIQUE on top.
        if (i == 0)
            createSql << " PRIMARY KEY";
        else if (uniqueColumns.contains (i))
            createSql << " UNIQUE";

        if (noCaseColumns.contains (i))
            createSql << " COLLATE NOCASE";
    }
    createSql << ");";
    statements.add (createSql);

    for (const auto position : indexedColumns)
    {
        const auto& column = columnNames[position];
        statements.add ("CREATE " + juce::String (uniqueColumns.contains (position) ? "UNIQUE " : "")
                        + "INDEX IF NOT EXISTS idx_" + name + "_" + column + " ON " + name + " (" + column + ")");
    }

    // The list "a,b" on table T gives the index name idx_T_a_b. Only commas are replaced, so the
    // list must be written without spaces, which would end up inside the name and break the
    // statement.
    for (const auto& columnList : compositeIndexes)
        statements.add ("CREATE INDEX IF NOT EXISTS idx_" + name + "_" + columnList.replace (",", "_") + " ON " + name
                        + " (" + columnList + ")");

    return statements;
}

juce::String SQLiteTable::createTable (SQLiteTransaction& transaction)
{
    auto& connection = transaction.getConnection();

    // The checks read the whole error list, so an earlier failure in this transaction also
    // stops the creation.
    for (const auto& sql : getCreateStatements())
    {
        SQLiteStatement statement (transaction, sql);
        statement.execute();
        if (connection.hasErrors())
            return connection.getErrorText();
    }

    // An error while filling the table is not checked here, but setRevision() below returns the
    // whole error list and so includes it.
    insertDefaultContent (transaction);

    SQLiteSchemaPatcher patcher;
    patcher.getVersionTable().updateToRevision (transaction);
    // A new table gets the current revision without running any patch, so the declared columns and
    // indexes must already contain what the patches add.
    return patcher.setRevision (*this, transaction, getCurrentRevision());
}

juce::String SQLiteTable::updateToRevision (SQLiteTransaction& transaction)
{
    juce::String result;

    if (! exists (transaction))
    {
        result = createTable (transaction);
    }
    else
    {
        SQLiteSchemaPatcher patcher;
        patcher.getVersionTable().updateToRevision (transaction);

        const auto storedRevision = SchemaVersionTable::getRevision (transaction, *this);
        bool patched = false;

        // The patch at index i leads to revision i + 1, so the stored revision is also the index
        // of the first patch still to run. With 4 patches and revision 2 stored, indexes 2 and 3
        // run and lead to revisions 3 and 4. A negative stored revision starts at 0, and one at or
        // past the number of patches runs nothing.
        for (int i = juce::jmax (0, storedRevision); i < patches.size() && result.isEmpty(); ++i)
        {
            auto* patch = patches.getUnchecked (i);
            SQLiteLog::log (SQLiteLog::Category::schemaPatcher, SQLiteLog::info,
                            "Updating SQLite table " + name + " to revision " + juce::String (patch->getRevision()));

            result = patch->apply (transaction);
            // The revision is written after each successful patch, so it names the last one
            // applied. An earlier error on the connection comes back here as well and ends the
            // loop.
            if (result.isEmpty())
                result = patcher.setRevision (*this, transaction, patch->getRevision());

            patched = true;
        }

        // The patches may have changed tables and indexes, so SQLite's planner statistics are
        // gathered again, once after the last patch.
        if (patched && result.isEmpty())
        {
            // A failing analyze is only reported on the connection.
            SQLiteStatement analyze (transaction, "analyze;");
            analyze.execute();
        }
    }

    // Creation and patching both end here, so a failure in either marks the transaction.
    if (result.isNotEmpty())
        transaction.setFailed (true);

    return result;
}
