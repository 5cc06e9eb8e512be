/*
 * Declares tables in code and checks both the SQL they produce and what updateToRevision does to a
 * real database: a missing table, an older one, a newer one and one whose patch fails. The stored
 * revision in SchemaVersion is set against the table's number of patches, and each working patch
 * of the test table writes its own number to PatchLog. Tests that inspect the database after an
 * update let the transaction go out of scope first, so that its commit or rollback is done by
 * then.
 */
#include "library/sqlite/SQLiteSchemaPatcher.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTable.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/TempDatabase.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

using sonivo::test::TempDatabase;

namespace
{
/** A table "T" with a default row and three patches that each append a letter to a log
    table, so that the tests see exactly which patches ran. */
class PatchedTable : public SQLiteTable
{
public:
    // Revisions start at 1, so a failingRevision of 0 means that no patch fails. PatchedTable (3,
    // 2) logs 1 in its first patch, fails in its second and has a third that must not be reached.
    explicit PatchedTable (int numPatches = 3, int failingRevision = 0) : SQLiteTable ("T")
    {
        addColumn ("id", Integer);
        // The three flags show in the expected DDL as UNIQUE, COLLATE NOCASE and the index
        // idx_T_title.
        addColumn ("title", Text, true, true, true);
        addColumn ("a", Integer);
        addColumn ("b", Integer);
        addIndex ("a,b");

        for (int revision = 1; revision <= numPatches; ++revision)
            addUpdatePatch (revision == failingRevision ? juce::String ("INSERT INTO NoSuchTable VALUES (1);")
                                                        : "INSERT INTO PatchLog VALUES (" + juce::String (revision) + ");");
    }

    void insertDefaultContent (SQLiteTransaction& transaction) override
    {
        // A NULL for an INTEGER PRIMARY KEY makes SQLite choose the id.
        SQLiteStatement insert (transaction, "INSERT INTO T VALUES (NULL, 'default', 1, 2);");
        insert.insert();
    }
};

class DeclarativeTable : public ::testing::Test
{
protected:
    // PatchLog has to exist before any update, as the patches insert into it and do not create it.
    void SetUp() override { db.exec ("CREATE TABLE PatchLog (revision INTEGER);"); }

    /** Creates T by hand at the given stored revision, with one row of data. */
    void makeExistingTableAtRevision (int revision)
    {
        // The title 'user data' differs from the default row's, so a test can tell whether an
        // existing table kept its content or was filled anew.
        db.exec ("CREATE TABLE T (id INTEGER PRIMARY KEY, title TEXT, a INTEGER, b INTEGER);"
                 "CREATE INDEX idx_T_a_b ON T (a,b);"
                 "INSERT INTO T VALUES (7, 'user data', 3, 4);"
                 "CREATE TABLE SchemaVersion (tableName TEXT PRIMARY KEY COLLATE NOCASE, revision INTEGER);"
                 "INSERT INTO SchemaVersion VALUES ('Global', 0);"
                 "INSERT INTO SchemaVersion VALUES ('T', "
                 + juce::String (revision) + ");");
    }

    juce::int64 storedRevision() const { return db.scalar ("SELECT revision FROM SchemaVersion WHERE tableName='T'"); }

    TempDatabase db;
};
} // namespace

TEST_F (DeclarativeTable, WritesTheDdlOfColumnsUniqueAndPlainIndexes)
{
    PatchedTable table;
    const juce::StringArray expected {
        "CREATE TABLE IF NOT EXISTS T (id INTEGER PRIMARY KEY,title TEXT UNIQUE COLLATE NOCASE,a INTEGER,b INTEGER);",
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_T_title ON T (title)",
        "CREATE INDEX IF NOT EXISTS idx_T_a_b ON T (a,b)",
    };
    EXPECT_EQ (table.getCreateStatements(), expected);
}

TEST_F (DeclarativeTable, TheFirstColumnIsThePrimaryKeyAndNeverUnique)
{
    SQLiteTable table ("K");
    // Uniqueness is asked for here, but the primary key already ensures it, so the DDL has neither
    // UNIQUE nor a second index. COLLATE NOCASE is still applied.
    table.addColumn ("key", SQLiteTable::Text, false, true, true);
    table.addColumn ("n", SQLiteTable::Float);
    EXPECT_EQ (table.getCreateStatements(),
               juce::StringArray ("CREATE TABLE IF NOT EXISTS K (key TEXT PRIMARY KEY COLLATE NOCASE,n FLOAT);"));
}

TEST_F (DeclarativeTable, AnUnsupportedColumnTypeIsLoggedAndLeftOut)
{
    for (const int type : { 0, 4 })
    {
        SCOPED_TRACE (type);
        SQLiteTable table ("T");
        table.addColumn ("id", SQLiteTable::Integer);

        // Capturing starts after the valid column was added, so the text compared must be the
        // message for the refused one alone.
        sonivo::test::StderrCapture capture;
        table.addColumn ("odd", (SQLiteTable::ColumnType) type, true);
        EXPECT_EQ (capture.text(), "SQLiteTable\tERROR\tSQLiteTable: unsupported type " + std::to_string (type)
                                       + " for column odd in table T\n");
        EXPECT_EQ (table.getColumnNames(), juce::StringArray ("id"));
        EXPECT_EQ (table.getCreateStatements().size(), 1) << "no index for the refused column";
    }
}

TEST_F (DeclarativeTable, ANewTableStartsAtItsRevisionWithoutRunningPatches)
{
    PatchedTable table;
    {
        SQLiteTransaction transaction;
        EXPECT_TRUE (table.needsUpdate (transaction));
        EXPECT_EQ (table.updateToRevision (transaction), "");
        // The answer changes within the same transaction, so the new revision is visible there
        // before anything is committed.
        EXPECT_FALSE (table.needsUpdate (transaction));
    }

    EXPECT_EQ (storedRevision(), 3);
    // The create statements already describe the table in its newest form. Running the patches as
    // well would apply the same changes twice.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM PatchLog"), 0);
    EXPECT_EQ (db.column ("SELECT title FROM T"), juce::StringArray ("default"));
    EXPECT_EQ (db.column ("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_T%' ORDER BY name"),
               juce::StringArray ({ "idx_T_a_b", "idx_T_title" }));
    // The rowid order shows that the rows for Global and for SchemaVersion itself are written
    // before the one for T.
    EXPECT_EQ (db.column ("SELECT tableName || '=' || revision FROM SchemaVersion ORDER BY rowid"),
               juce::StringArray ({ "Global=0", "SchemaVersion=0", "T=3" }));
}

TEST_F (DeclarativeTable, AnOlderTableReceivesExactlyTheMissingPatchesThenAnalyze)
{
    // Stored revision 1 of 3 leaves patches 2 and 3 to run, in that order.
    makeExistingTableAtRevision (1);
    PatchedTable table;

    sonivo::test::StderrCapture capture;
    {
        SQLiteTransaction transaction;
        EXPECT_TRUE (table.needsUpdate (transaction));
        EXPECT_EQ (table.updateToRevision (transaction), "");
    }

    EXPECT_EQ (capture.text(), "SQLiteSchemaPatcher\tINFO \tUpdating SQLite table T to revision 2\n"
                               "SQLiteSchemaPatcher\tINFO \tUpdating SQLite table T to revision 3\n");
    EXPECT_EQ (db.column ("SELECT revision FROM PatchLog ORDER BY rowid"), juce::StringArray ({ "2", "3" }));
    EXPECT_EQ (storedRevision(), 3);
    EXPECT_EQ (db.column ("SELECT title FROM T"), juce::StringArray ("user data")) << "no default content on upgrade";
    // SQLite creates sqlite_stat1 when ANALYZE runs, so its presence is the evidence.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM sqlite_master WHERE name='sqlite_stat1'"), 1) << "analyze ran";
}

TEST_F (DeclarativeTable, ANewerStoredRevisionIsDetectedButNothingIsApplied)
{
    makeExistingTableAtRevision (5);
    PatchedTable table;
    {
        SQLiteTransaction transaction;
        // Stored revision 5 is above the table's 3, so a true result here means "differs" and not
        // "older". The update then returns no error and leaves the database alone.
        EXPECT_TRUE (table.needsUpdate (transaction));
        EXPECT_EQ (table.updateToRevision (transaction), "");
        EXPECT_FALSE (transaction.isFailed());
    }
    EXPECT_EQ (storedRevision(), 5);
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM PatchLog"), 0);
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM sqlite_master WHERE name='sqlite_stat1'"), 0) << "no analyze";
}

TEST_F (DeclarativeTable, AFailingPatchStopsTheUpdateMarksTheTransactionFailedAndRollsBack)
{
    makeExistingTableAtRevision (0);
    PatchedTable table (3, 2);
    {
        SQLiteTransaction transaction;
        const auto error = table.updateToRevision (transaction);
        EXPECT_TRUE (error.contains ("no such table: NoSuchTable")) << error;
        EXPECT_TRUE (transaction.isFailed());
    }
    EXPECT_EQ (storedRevision(), 0) << "the revision written for patch 1 is rolled back";
    // Patch 1 did insert its row before patch 2 failed. The count is 0 because the failed
    // transaction undoes the whole update and not just the failing step.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM PatchLog"), 0);
}

TEST_F (DeclarativeTable, AnEarlierErrorOfTheTransactionMakesLaterCreationsAndRevisionWritesFail)
{
    PatchedTable table;
    SQLiteTransaction transaction;
    {
        // The statement is never run: preparing it is enough to record the error. The error stays
        // with the transaction after the statement is gone.
        SQLiteStatement broken (transaction, "SELECT * FROM Missing");
    }
    const auto error = table.updateToRevision (transaction);
    EXPECT_TRUE (error.contains ("no such table: Missing")) << error;
    EXPECT_TRUE (transaction.isFailed());

    SQLiteSchemaPatcher patcher;
    // Writing a revision directly reports the same old error, so a transaction that has already
    // gone wrong cannot record a table as up to date.
    EXPECT_TRUE (patcher.setRevision (table, transaction, 3).contains ("no such table: Missing"));
}

TEST_F (DeclarativeTable, AResetContentPatchLeavesExactlyTheDefaultRows)
{
    makeExistingTableAtRevision (0);
    // With a second row in place, the reset has to remove all existing content, not only the row
    // with id 7.
    db.exec ("INSERT INTO T VALUES (8, 'more', 5, 6);");
    PatchedTable table (0);
    {
        SQLiteTransaction transaction;
        // The patch is applied directly and not through updateToRevision, so no stored revision
        // decides whether it runs.
        ResetContentPatch reset (table);
        EXPECT_EQ (reset.apply (transaction), "");
    }
    EXPECT_EQ (db.column ("SELECT title FROM T"), juce::StringArray ("default"));
}

TEST_F (DeclarativeTable, PatchRevisionsFollowTheirPositions)
{
    SQLiteTable table ("T");
    table.addUpdatePatch ("SELECT 1");
    SQLiteTable other ("U");
    // The patch resets table U but is added to T. Its revision comes from its place in T's list,
    // between the two SQL patches, so it is 2.
    table.addPatch (std::make_unique<ResetContentPatch> (other));
    table.addUpdatePatch ("SELECT 2");

    ASSERT_EQ (table.getNumPatches(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (table.getPatch (i)->getRevision(), i + 1);
}
