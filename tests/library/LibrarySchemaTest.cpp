/*
 * Tests how the library's database file is created, patched to the current table revisions and
 * protected when something goes wrong. Most tests prepare a temporary file with plain SQL, run
 * LibrarySchema::updateSchema() through a RecordingRunner and then read the tables, indexes and
 * revisions back. The runner stands in for the progress window, so its call count tells whether an
 * update was found necessary. An empty string from updateSchema() means success; other text is the
 * error. LibrarySchema is given no path and works on SQLiteDatabase's default path, which some
 * tests therefore set or reset.
 */
#include "library/schema/LibraryDatabaseFile.h"
#include "library/schema/LibrarySchema.h"
#include "library/schema/SampleSearchIndex.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteConnectionPool.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/TempDatabase.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

using sonivo::test::TempDatabase;

namespace
{
// The order in which a fresh file gets its tables, compared with sqlite_master sorted by rowid. A
// new table has to be entered at its place in the creation order, not at the end.
const juce::StringArray tableOrder { "Soundbank", "UnfinishedSoundbank", "SoundbankFolder", "SampleAncestor", "Sample", "SampleTag",
                                     "Instrument", "SoundbankGenre", "UserbankFolder", "Userbank", "UserbankSample",
                                     "VivaroPool", "VivaroPoolSoundbank" };

/** Runs the update job directly and records what a progress window would have shown. */
struct RecordingRunner
{
    // Stays 0 when updateSchema() finds nothing to do, since the runner is then not called.
    int calls = 0;
    juce::Array<double> progress;

    // The returned function holds a pointer to this object, so the recorder has to outlive the
    // updateSchema() call it is passed to.
    LibrarySchema::UpdateRunner get()
    {
        return [this] (SchemaUpdateJob& job)
        {
            ++calls;
            job.run ([this] (double p) { progress.add (p); });
        };
    }
};

class LibrarySchemaUpdate : public ::testing::Test
{
protected:
    // Sorting by rowid lists the rows in the order they were stored, so comparisons check that
    // order along with the numbers.
    juce::StringArray revisions() const
    {
        return db.column ("SELECT tableName || '=' || revision FROM SchemaVersion ORDER BY rowid");
    }

    // What a fully updated file stores, in row order. Raising a table's revision means changing
    // its entry here, and also the log lines expected in the test of the older file.
    juce::StringArray currentRevisions() const
    {
        return { "Global=0", "SchemaVersion=0", "Soundbank=2", "UnfinishedSoundbank=0", "SoundbankFolder=2", "SampleAncestor=0", "Sample=5",
                 "SampleTag=1", "Instrument=15", "SoundbankGenre=3", "UserbankFolder=0", "Userbank=0",
                 "UserbankSample=0", "VivaroPool=0", "VivaroPoolSoundbank=0", "SampleSearchRevision=0" };
    }

    // Members are built in this order and destroyed in reverse, so the temporary file is there
    // before the schema object and outlasts it.
    TempDatabase db;
    LibrarySchema schema;
    RecordingRunner runner;
};
} // namespace

TEST (LibraryDatabaseFile, LiesInTheSonivoPlayerFolderOfDocumentsWhichLocateCreates)
{
    const auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    const auto file = LibraryDatabaseFile::getLocation();
    // This has to remain an ASSERT placed ahead of the recursive deletes: it ends the test before
    // anything is removed if the folder lies outside HOME.
    ASSERT_TRUE (file.isAChildOf (home)) << "tests never touch the real user's files";
    EXPECT_EQ (file.getFileName(), "SonivoV3Library.db");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "SonivoPlayer");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    // With the folder gone, locate() has to create it itself. It also makes the file the default
    // path, which is how updateSchema() further down finds it without being told.
    file.getParentDirectory().deleteRecursively();
    EXPECT_EQ (LibraryDatabaseFile::locate(), file);
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
    EXPECT_EQ (SQLiteDatabase::getDefaultPath(), file.getFullPathName());

    LibrarySchema schema;
    RecordingRunner runner;
    EXPECT_EQ (schema.updateSchema (runner.get()), "");
    EXPECT_TRUE (file.existsAsFile());

    file.getParentDirectory().deleteRecursively();
    // The default path is shared by the whole program, so it is reset here and does not lead a
    // later test to the deleted file.
    SQLiteDatabase::setDefaultPath ({});
}

TEST_F (LibrarySchemaUpdate, AFreshFileGetsEveryTableInOrderWithRevisionsAndDefaultRows)
{
    EXPECT_EQ (schema.updateSchema (runner.get()), "");

    EXPECT_EQ (runner.calls, 1);
    juce::Array<double> expectedProgress;
    // The fractions are computed as float and then widened, because the arrays are compared
    // exactly: 1/14 as a float is about 0.0714285746, while as a double it is about 0.0714285714.
    // There are fourteen steps, one more than tableOrder has tables.
    for (int i = 0; i < 14; ++i)
        expectedProgress.add ((double) ((float) i / 14.0f));
    EXPECT_EQ (runner.progress, expectedProgress) << "0 to 13/14, never 1";

    // Leaves out SQLite's own tables, the revision table and those of the search index, so that
    // the thirteen library tables remain.
    EXPECT_EQ (db.column ("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' "
                          "AND name<>'SchemaVersion' AND name NOT LIKE 'SampleSearch%' ORDER BY rowid"),
               tableOrder);
    EXPECT_TRUE (SampleSearchIndex::isPresent()); // the search index with its triggers
    EXPECT_EQ (revisions(), currentRevisions());

    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Instrument"), 476);
    EXPECT_GT (db.scalar ("SELECT count(*) FROM SoundbankGenre"), 0); // the rows themselves: DefaultContentTest
    for (const auto& empty : { "Soundbank", "Sample", "Userbank", "VivaroPool" })
        EXPECT_EQ (db.scalar ("SELECT count(*) FROM " + juce::String (empty)), 0) << empty;
}

TEST_F (LibrarySchemaUpdate, AFreshSampleTableHasItsDeclaredIndexesButNotThePatchIndex)
{
    ASSERT_EQ (schema.updateSchema (runner.get()), "");

    // The name filter passes over indexes that SQLite makes by itself, whose names begin with
    // sqlite_autoindex.
    const auto indexes = db.column ("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='Sample' "
                                    "AND name LIKE 'idx%'");
    EXPECT_EQ (indexes.size(), 26); // four single-column and twenty-one composite indexes, and the tempo-group index
    EXPECT_TRUE (indexes.contains ("idx_Sample_soundbankId_sampleType"));
    EXPECT_TRUE (indexes.contains ("idx_Sample_sampleType_key"));
    EXPECT_TRUE (indexes.contains ("idx_Sample_bpmGroupLabel")) << "created with the table, not by its patch";
    EXPECT_TRUE (indexes.contains ("idx_Sample_bpmGroup_folderType"));
    EXPECT_TRUE (indexes.contains ("idx_Sample_url"));
    EXPECT_TRUE (indexes.contains ("idx_Sample_key_sampleType_parentId_name_url_instrAbbr_bpm_folderType_soundbankId"));
    EXPECT_TRUE (indexes.contains ("idx_Sample_soundbankId_parentId"));
    // This index comes from a patch alone, so a fresh file lacks it, whereas the test of the older
    // file expects it. The two kinds of file differ here on purpose.
    EXPECT_FALSE (indexes.contains ("idx_Sample_instrAbbr_sampleType_soundbankId"));

    // SQLite keeps the text of a CREATE INDEX statement, so even the spacing after the commas has
    // to match.
    EXPECT_EQ (db.column ("SELECT sql FROM sqlite_master WHERE name='idx_VivaroPoolSoundbank_id_vivaroPoolId_soundBankTitle'"),
               juce::StringArray ("CREATE INDEX idx_VivaroPoolSoundbank_id_vivaroPoolId_soundBankTitle ON VivaroPoolSoundbank "
                                  "(id,vivaroPoolId,soundBankTitle)"));
}

TEST_F (LibrarySchemaUpdate, ACurrentFileRunsNoUpdateAndOnlyTheStaleRowGoes)
{
    ASSERT_EQ (schema.updateSchema (runner.get()), "");
    // Adds a second "cut" row beside the default one. It is the stale row of this test, told apart
    // by its name, "Scratch" instead of "Vinyl Cut".
    db.exec ("INSERT INTO Instrument VALUES (NULL, 'cut', 'Scratch', 1, 'Basics', 1, 'Vinyl Cut', 'Scratch');"
             "INSERT INTO Soundbank VALUES (NULL, '/x.sonivo', '9001', 'Mine', 'House', 0);");

    LibrarySchema again;
    RecordingRunner secondRunner;
    EXPECT_EQ (again.updateSchema (secondRunner.get()), "");
    EXPECT_EQ (secondRunner.calls, 0) << "no window when nothing needs an update";
    // updateSchema() leaves the stale row alone on a current file; removing it is the separate
    // call that follows.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Instrument WHERE abbr='cut'"), 2);

    EXPECT_EQ (again.removeStaleInstrumentRow(), "");
    EXPECT_EQ (db.column ("SELECT name FROM Instrument WHERE abbr='cut'"), juce::StringArray ("Vinyl Cut"));
    // The user's own soundbank row survives both calls.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Soundbank"), 1);
    EXPECT_EQ (again.issuePageCachePragma(), "");
}

TEST_F (LibrarySchemaUpdate, ANewerStoredRevisionShowsTheWindowAtEveryStartAndChangesNothing)
{
    ASSERT_EQ (schema.updateSchema (runner.get()), "");
    // Revision 9 is above the 1 this code knows for SampleTag. The added row would be lost if the
    // table were rebuilt.
    db.exec ("UPDATE SchemaVersion SET revision=9 WHERE tableName='SampleTag';"
             "INSERT INTO SampleTag VALUES (NULL, 1, 'mine');");

    // Two starts are needed to show the repetition: the first does not write the 9 back to 1, so
    // the second finds the same mismatch and runs the job again.
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start);
        LibrarySchema again;
        RecordingRunner againRunner;
        EXPECT_EQ (again.updateSchema (againRunner.get()), "");
        EXPECT_EQ (againRunner.calls, 1);
        EXPECT_EQ (db.scalar ("SELECT revision FROM SchemaVersion WHERE tableName='SampleTag'"), 9);
        EXPECT_EQ (db.column ("SELECT tag FROM SampleTag"), juce::StringArray ("mine"));
    }
}

TEST_F (LibrarySchemaUpdate, AnOlderFileIsBroughtUpToDateWithItsDataIntact)
{
    // A file as an older version left it: Soundbank without rndEnabled, Sample without the
    // patch index, Instrument at revision 3 with rows of its time, an outdated genre table.
    db.exec ("CREATE TABLE SchemaVersion (tableName TEXT PRIMARY KEY COLLATE NOCASE, revision INTEGER);"
             "INSERT INTO SchemaVersion VALUES ('Global', 0);"
             "INSERT INTO SchemaVersion VALUES ('SchemaVersion', 0);"
             "CREATE TABLE Soundbank (id INTEGER PRIMARY KEY, fullPathName TEXT, serialPrefix TEXT, "
             "  title TEXT COLLATE NOCASE, genre TEXT);"
             "INSERT INTO Soundbank VALUES (1, '/banks/a.sonivo', '9001', 'Alpha', 'House');"
             "INSERT INTO Soundbank VALUES (2, '/banks/b.sonivo', '9003', 'Beta', 'Ambient');"
             "INSERT INTO SchemaVersion VALUES ('Soundbank', 0);"
             "CREATE TABLE Sample (id INTEGER PRIMARY KEY, name TEXT, url TEXT COLLATE NOCASE, soundbankId INTEGER, "
             "  parentId INTEGER, instrAbbr TEXT, bpm INTEGER, bpmGroup INTEGER, key TEXT, sampleType INTEGER, "
             "  folderType INTEGER, rating INTEGER);"
             "INSERT INTO Sample VALUES (1, 'Loop 1', 'sonivo:Alpha/Loop 1.wav', 1, 0, 'bse', 120, 120, 'C', 1, 1, 3);"
             "INSERT INTO Sample VALUES (2, 'Loop 2', 'sonivo:Alpha/Loop 2.wav', 1, 0, 'zz1', 90, 90, 'a', 1, 1, 0);"
             "INSERT INTO Sample VALUES (3, 'Loop 3', 'sonivo:Beta/Loop 3.wav', 2, 0, 'Abc', 100, 100, ' (N/A)', 1, 1, 5);"
             "INSERT INTO SchemaVersion VALUES ('Sample', 0);"
             "CREATE TABLE Instrument (id INTEGER PRIMARY KEY, abbr TEXT, name TEXT, nameSortNo INTEGER, family TEXT, "
             "  familySortNo INTEGER, wideGroup TEXT, shortName TEXT);"
             "INSERT INTO Instrument VALUES (NULL, 'cut', 'Scratch', 1, 'Basics', 1, 'Vinyl Cut', 'Scratch');"
             "INSERT INTO Instrument VALUES (NULL, 'qqq', 'qqq', 1, 'Other', 1000, 'Other', 'Other');"
             "INSERT INTO SchemaVersion VALUES ('Instrument', 3);"
             "CREATE TABLE SoundbankGenre (id INTEGER PRIMARY KEY, name TEXT, serialPrefix TEXT);"
             "INSERT INTO SoundbankGenre VALUES (NULL, 'Polka', '9999');"
             "INSERT INTO SchemaVersion VALUES ('SoundbankGenre', 1);"
             "CREATE TABLE Userbank (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, url TEXT COLLATE NOCASE, "
             "  parentId INTEGER, lastModified INTEGER, stateXml TEXT);"
             "INSERT INTO Userbank VALUES (4, 'My Set', 'userbank:My Set', 0, 1700000000, '<state/>');");

    // The capture begins after the old file has been set up, so what it holds is the output of the
    // update alone.
    sonivo::test::StderrCapture capture;
    EXPECT_EQ (schema.updateSchema (runner.get()), "");

    // One line is expected for each revision step, beginning after the stored one. Instrument is
    // stored at 3 and goes to 15, which gives twelve lines, 4 to 15; the four tables together give
    // 2 + 5 + 12 + 2 = 21. Tables that are missing from the old file are created without such a
    // line.
    juce::StringArray expectedLog;
    for (const auto& [table, from, to] : { std::tuple { "Soundbank", 1, 2 }, { "Sample", 1, 5 }, { "Instrument", 4, 15 },
                                           { "SoundbankGenre", 2, 3 } })
        for (int revision = from; revision <= to; ++revision)
            expectedLog.add ("SQLiteSchemaPatcher\tINFO \tUpdating SQLite table " + juce::String (table) + " to revision "
                             + juce::String (revision));
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (capture.text()).trimEnd()), expectedLog);

    // Userbank was already at its revision 0 without a row of its own; it keeps having none.
    auto expectedRevisions = currentRevisions();
    expectedRevisions.removeString ("Userbank=0");
    // The old file stored Sample directly after Soundbank, yet the expected list has other tables
    // between them. The comparison by rowid therefore also shows that the updated rows now stand
    // in table order.
    EXPECT_EQ (revisions(), expectedRevisions);

    // rndEnabled is new to this file and is not filled with one fixed value: Alpha gets 1 and Beta
    // gets 0.
    EXPECT_EQ (db.column ("SELECT title || ':' || rndEnabled FROM Soundbank ORDER BY id"),
               juce::StringArray ({ "Alpha:1", "Beta:0" }));
    EXPECT_EQ (db.column ("SELECT url FROM Sample ORDER BY id").size(), 3);
    // An updated file must end up with the indexes a fresh one declares and, in addition, the
    // patch index named first here.
    for (const auto* index : { "idx_Sample_instrAbbr_sampleType_soundbankId", "idx_Sample_sampleType_key", "idx_Sample_bpmGroupLabel",
                               "idx_Sample_key_sampleType_parentId_name_url_instrAbbr_bpm_folderType_soundbankId",
                               "idx_Sample_soundbankId_parentId" })
        EXPECT_EQ (db.scalar (juce::String ("SELECT count(*) FROM sqlite_master WHERE name='") + index + "'"), 1) << index;
    EXPECT_EQ (db.column ("SELECT stateXml FROM Userbank WHERE id=4"), juce::StringArray ("<state/>"));

    // Reset to the defaults, then the abbreviations the samples use but the defaults lack.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Instrument WHERE family<>'Other'"), 476);
    // The samples use bse, zz1 and Abc. The defaults know bse, so the other two get rows in the
    // family "Other", numbered by name. The old qqq row is gone because no sample uses it.
    EXPECT_EQ (db.column ("SELECT abbr || ':' || nameSortNo FROM Instrument WHERE family='Other' ORDER BY nameSortNo"),
               juce::StringArray ({ "Abc:1", "zz1:2" }));
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Instrument WHERE name='Scratch' AND abbr='cut'"), 0);

    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SoundbankGenre WHERE name='Polka'"), 0);
    // One serial prefix may stand for several genres, so 9001 yields two rows, and their id order
    // is part of the default content.
    EXPECT_EQ (db.column ("SELECT name FROM SoundbankGenre WHERE serialPrefix='9001' ORDER BY id"),
               juce::StringArray ({ "House", "Deep House" }));
    // SQLite creates sqlite_stat1 when ANALYZE runs, so its presence is the evidence.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM sqlite_master WHERE name='sqlite_stat1'"), 1) << "patched tables analysed";
}

TEST_F (LibrarySchemaUpdate, AFailedTableRollsBackTheWholeUpdateAndIsReported)
{
    // A table "Sample" stored at revision 0 that already has the index its patch creates.
    db.exec ("CREATE TABLE SchemaVersion (tableName TEXT PRIMARY KEY COLLATE NOCASE, revision INTEGER);"
             "CREATE TABLE Sample (id INTEGER PRIMARY KEY, instrAbbr TEXT, sampleType INTEGER, soundbankId INTEGER);"
             "CREATE INDEX idx_Sample_instrAbbr_sampleType_soundbankId ON Sample (instrAbbr,sampleType,soundbankId);");

    // The old file has no revision rows; Sample counts as revision 0, and its patch then fails on
    // the index that is already there.
    const auto error = schema.updateSchema (runner.get());
    EXPECT_TRUE (error.contains ("already exists")) << error;
    // Soundbank comes before Sample in the table order, so it was already created when the failure
    // came. Its absence shows that one transaction spans the tables, not one for each.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM sqlite_master WHERE name='Soundbank'"), 0) << "everything rolled back";
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SchemaVersion"), 0);
}

TEST_F (LibrarySchemaUpdate, FoldersAreReadInUrlOrderAlongTheirIndexInAFreshAndAnUpdatedFile)
{
    // Folders whose URLs differ only in case or sort differently with and without case.
    const auto orderPlan = []
    {
        // EXPLAIN runs no statement, so a pooled handle would not notice the schema change.
        SQLiteConnectionPool::closeIdle();
        juce::StringArray steps;
        SQLiteTransaction transaction;
        {
            // The inner block ends the statement's life before the transaction is ended. Column 3
            // of the rows from EXPLAIN QUERY PLAN holds the readable text of a step.
            SQLiteStatement statement (transaction, "EXPLAIN QUERY PLAN SELECT id FROM SoundbankFolder ORDER BY url");
            statement.next();
            while (statement.getResult().moveNext())
                steps.add (statement.getResult().getText (3));
        }
        transaction.end();
        return steps.joinIntoString (" ");
    };
    // Ignoring case, the URLs sort as A/A, A/b, A/C, which is 2, 1, 3. A comparison by bytes puts
    // capitals first and would give 2, 3, 1.
    const juce::StringArray foldersInUrlOrder { "2", "1", "3" };
    ASSERT_EQ (schema.updateSchema (runner.get()), "");
    db.exec ("INSERT INTO SoundbankFolder (id, name, url) VALUES (1, 'b', 'sonivo:A/b'), (2, 'A', 'sonivo:A/A'),"
             " (3, 'C', 'sonivo:A/C');");
    // The fresh file has to come first, because the second round turns that same file into an old
    // one.
    for (const bool updated : { false, true })
    {
        SCOPED_TRACE (updated ? "updated file" : "fresh file");
        if (updated)
        {
            // Imitates a file from before the index: the index is dropped and the stored revision
            // set back, so the next update has to patch it.
            db.exec ("DROP INDEX idx_SoundbankFolder_url;"
                     "UPDATE SchemaVersion SET revision=0 WHERE tableName='SoundbankFolder';");
            // Without the index SQLite sorts in a temporary tree. Seeing that here proves that the
            // plan checks below can tell the two cases apart.
            EXPECT_TRUE (orderPlan().contains ("TEMP B-TREE")) << orderPlan();
            sonivo::test::StderrCapture quiet;
            LibrarySchema again;
            ASSERT_EQ (again.updateSchema (runner.get()), "");
        }
        EXPECT_EQ (db.scalar ("SELECT revision FROM SchemaVersion WHERE tableName='SoundbankFolder'"), 2);
        // The index alone answers the query, since SQLite index entries carry the rowid and an
        // INTEGER PRIMARY KEY such as id is the rowid.
        EXPECT_TRUE (orderPlan().contains ("COVERING INDEX idx_SoundbankFolder_url")) << orderPlan();
        EXPECT_FALSE (orderPlan().contains ("TEMP B-TREE")) << orderPlan();
        EXPECT_EQ (db.column ("SELECT id FROM SoundbankFolder ORDER BY url"), foldersInUrlOrder);
    }
}

TEST_F (LibrarySchemaUpdate, AFailingFolderIndexPatchLeavesTheFileAsItWas)
{
    ASSERT_EQ (schema.updateSchema (runner.get()), "");
    // A table of the index's name makes the patch fail; the other tables are current.
    db.exec ("INSERT INTO SoundbankFolder (id, name, url) VALUES (1, 'b', 'sonivo:A/b'), (2, 'A', 'sonivo:A/A');"
             "DROP INDEX idx_SoundbankFolder_url;"
             "UPDATE SchemaVersion SET revision=0 WHERE tableName='SoundbankFolder';"
             "CREATE TABLE idx_SoundbankFolder_url (x);");
    // Taken after the file has been prepared for the failure, so it includes the blocking table
    // and lacks the index. The comparison after the failed update expects exactly this state.
    const auto schemaBefore = db.column ("SELECT type || ' ' || name FROM sqlite_master ORDER BY name");

    {
        sonivo::test::StderrCapture quiet;
        LibrarySchema again;
        // Tables and indexes share one set of names in SQLite, hence this message.
        EXPECT_TRUE (again.updateSchema (runner.get()).contains ("already a table"));
    }
    // The revision must stay at 0 along with the schema; a raised number would make the next start
    // skip the missing index.
    EXPECT_EQ (db.scalar ("SELECT revision FROM SchemaVersion WHERE tableName='SoundbankFolder'"), 0);
    EXPECT_EQ (db.column ("SELECT type || ' ' || name FROM sqlite_master ORDER BY name"), schemaBefore);
    EXPECT_EQ (db.column ("SELECT id || url FROM SoundbankFolder ORDER BY id"),
               juce::StringArray ({ "1sonivo:A/b", "2sonivo:A/A" }));
    EXPECT_EQ (db.column ("SELECT id FROM SoundbankFolder ORDER BY url"), juce::StringArray ({ "2", "1" }))
        << "the order without the index is the same";
}

TEST_F (LibrarySchemaUpdate, AFileThatCannotBeOpenedOrIsNoDatabaseIsReportedAndLeftAlone)
{
    {
        SCOPED_TRACE ("missing folder");
        // SQLite creates a missing file but not a missing folder, so opening fails, and the check
        // below makes sure that nothing was created on the way.
        const auto path = db.getFile().getSiblingFile ("missing").getChildFile ("x.db");
        SQLiteDatabase::setDefaultPath (path.getFullPathName());
        const auto error = LibrarySchema().updateSchema (runner.get());
        EXPECT_TRUE (error.contains ("Failed to open database at " + path.getFullPathName())) << error;
        EXPECT_FALSE (path.exists());
    }
    {
        SCOPED_TRACE ("corrupt file");
        // 4096 times 15 bytes gives 61440 bytes of plain text, which lacks the header a SQLite
        // file begins with. An empty file would not do, because SQLite takes it for a new
        // database.
        juce::MemoryBlock garbage;
        for (int i = 0; i < 4096; ++i)
            garbage.append ("not a database ", 15);
        ASSERT_TRUE (db.getFile().replaceWithData (garbage.getData(), garbage.getSize()));
        // The block above left the default path pointing into the missing folder, so it has to be
        // set back to the temporary file.
        SQLiteDatabase::setDefaultPath (db.getFile().getFullPathName());

        const auto error = LibrarySchema().updateSchema (runner.get());
        EXPECT_TRUE (error.contains ("file is not a database")) << error;
        juce::MemoryBlock after;
        db.getFile().loadFileAsData (after);
        EXPECT_TRUE (after == garbage) << "the file is left as it was";
    }
}
