#pragma once

#include "library/sqlite/SqlitePatch.h"

#include <juce_core/juce_core.h>

#include <memory>

class SQLiteTransaction;

/** One table of a database, declared in code: its columns with types and flags, its
    single-column and composite indexes, its default content and its ordered patches.

    From the declaration the table writes its own DDL: a missing table is created with its
    indexes and default content and recorded at its current revision (the number of its
    patches) without running any patch; an existing table receives the patches after its stored
    revision, one at a time, each recorded in "SchemaVersion". The first column is the primary
    key. Table and column names are code constants and are written into the SQL unquoted.

    Lifecycle: built once with its whole declaration and kept as long as its owner (the
    library); the patches live as long as the table.

    Threads: the operations run on the thread of the transaction they are given.
*/
class SQLiteTable
{
public:
    enum ColumnType : int
    {
        Integer = 1,
        Float = 2,
        Text = 3
    };

    explicit SQLiteTable (const juce::String& tableName);
    virtual ~SQLiteTable();

    SQLiteTable (const SQLiteTable&) = delete;
    SQLiteTable& operator= (const SQLiteTable&) = delete;

    /** Declares the next column. An unsupported type is logged and declares nothing. */
    virtual void addColumn (const juce::String& columnName, ColumnType type, bool indexed = false,
                            bool unique = false, bool noCase = false);

    /** Declares a composite index over a comma-separated column list such as "family,name". */
    virtual void addIndex (const juce::String& columnList);

    /** Creates the table when missing, else applies the patches after its stored revision.
        Returns the error text, empty on success; a failure marks the transaction failed. */
    virtual juce::String updateToRevision (SQLiteTransaction& transaction);

    /** Writes the rows a new or reset table starts with; the base writes none. */
    virtual void insertDefaultContent (SQLiteTransaction& transaction);

    bool exists (SQLiteTransaction& transaction) const;

    /** Creates the table and its indexes, writes its default content and records its current
        revision. Returns the error text, empty on success. */
    juce::String createTable (SQLiteTransaction& transaction);

    /** True when the table is missing or its stored revision differs from its declared one. */
    bool needsUpdate (SQLiteTransaction& transaction) const;

    /** Appends a patch; its revision becomes its 1-based position. */
    void addPatch (std::unique_ptr<SqlitePatch> patch);

    /** Appends a patch that runs one SQL text. */
    void addUpdatePatch (const juce::String& sql);

    /** The statements createTable runs, in order: the table, then its single-column indexes,
        then its composite indexes. */
    juce::StringArray getCreateStatements() const;

    const juce::String& getName() const noexcept { return name; }
    const juce::StringArray& getColumnNames() const noexcept { return columnNames; }
    int getNumPatches() const noexcept { return patches.size(); }
    SqlitePatch* getPatch (int index) const noexcept { return patches[index]; }

    /** The declared revision: the number of patches. */
    int getCurrentRevision() const noexcept { return patches.size(); }

private:
    static juce::String typeName (int type);

    juce::String name;
    juce::StringArray columnNames;
    juce::Array<int> columnTypes;
    juce::Array<int> indexedColumns;
    juce::Array<int> uniqueColumns;
    juce::Array<int> noCaseColumns;
    juce::StringArray compositeIndexes;
    juce::OwnedArray<SqlitePatch> patches;
};
