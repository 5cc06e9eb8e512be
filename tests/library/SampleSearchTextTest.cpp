#include "library/filters/SampleSearchText.h"
#include "library/schema/LibrarySchema.h"
#include "library/schema/SampleSearchRevision.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteConnectionPool.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

namespace
{
/** The ids a statement's first column gives, on the transaction's connection. */
juce::StringArray idsOf (SQLiteTransaction& transaction, const juce::String& sql, const juce::String& value)
{
    juce::StringArray ids;
    SQLiteStatement statement (transaction, sql);
    statement.bindText (1, value);
    statement.next();
    while (statement.getResult().moveNext())
        ids.add (statement.getResult().getText (0));
    return ids;
}

const juce::String searchSql = "SELECT id FROM IdSource ('SampleSearch', ?)";

/** A library file with three samples in one folder, one of them tagged, all of instrument
    "drm". */
class SampleSearchCopy : public ::testing::Test
{
protected:
    SampleSearchCopy()
    {
        SampleSearchText::registerSource();
        db.exec ("INSERT INTO SoundbankFolder (id, name, url) VALUES (1, 'Loops', 'x/Loops');"
                 "INSERT INTO Sample (id, name, url, parentId, instrAbbr, rating) VALUES"
                 " (1, 'Deep Groove.wav', 'a', 1, 'drm', 0), (2, 'Bright Lead.wav', 'b', 1, 'drm', 0),"
                 " (3, 'Other.wav', 'c', 1, 'drm', 0);"
                 "INSERT INTO SampleTag (sampleId, tag) VALUES (2, 'Groovy');");
    }

    juce::StringArray matches (const juce::String& text)
    {
        SQLiteTransaction transaction;
        auto ids = idsOf (transaction, searchSql, text);
        transaction.end();
        return ids;
    }

    sonivo::test::SchemaDatabase db;
};

TEST_F (SampleSearchCopy, IsBuiltOnceAndAgainOnlyAfterChangesOfSearchableText)
{
    EXPECT_EQ (matches ("groov"), juce::StringArray ({ "1", "2" }));
    const auto builds = SampleSearchText::getNumBuilds();
    EXPECT_EQ (matches ("LEAD"), juce::StringArray ("2"));
    EXPECT_EQ (matches ("loops"), juce::StringArray ({ "1", "2", "3" })) << "by folder";
    EXPECT_EQ (SampleSearchText::getNumBuilds(), builds) << "kept while nothing changes";

    db.exec ("UPDATE Sample SET rating=5;");
    EXPECT_EQ (matches ("groov"), juce::StringArray ({ "1", "2" }));
    EXPECT_EQ (SampleSearchText::getNumBuilds(), builds) << "a rating does not change what a search finds";

    // Each write of another connection (as the other program writes) that changes searchable
    // text is seen at the next search.
    const std::pair<const char*, juce::StringArray> edits[] = {
        { "UPDATE Sample SET name='Groove Other.wav' WHERE id=3;", { "1", "2", "3" } },
        { "DELETE FROM SampleTag WHERE sampleId=2;", { "1", "3" } },
        { "INSERT INTO SampleTag (sampleId, tag) VALUES (2, 'groove');", { "1", "2", "3" } },
        { "DELETE FROM Sample WHERE id=1;", { "2", "3" } },
        { "UPDATE SoundbankFolder SET name='Groove Box';", { "2", "3" } },
    };
    for (const auto& [sql, expected] : edits)
    {
        SCOPED_TRACE (sql);
        const auto before = SampleSearchText::getNumBuilds();
        db.exec (sql);
        EXPECT_EQ (matches ("groov"), expected);
        EXPECT_EQ (SampleSearchText::getNumBuilds(), before + 1);
    }
    EXPECT_EQ (matches ("box"), juce::StringArray ({ "2", "3" })) << "the renamed folder";
    db.exec ("UPDATE Instrument SET family='Kettle' WHERE abbr='drm';");
    EXPECT_EQ (matches ("kettle"), juce::StringArray ({ "2", "3" })) << "the changed instrument family";
}

TEST_F (SampleSearchCopy, ChangesOfAWriteTransactionAreSeenInItAndForgottenWhenItIsRolledBack)
{
    EXPECT_EQ (matches ("pending"), juce::StringArray());
    {
        SQLiteTransaction transaction (SQLiteTransaction::Locking::immediate);
        {
            SQLiteStatement insert (transaction, "INSERT INTO SampleTag (sampleId, tag) VALUES (3, 'pending tag');");
            EXPECT_EQ (insert.execute(), 0);
        }
        EXPECT_EQ (idsOf (transaction, searchSql, "pending"), juce::StringArray ("3"));
        transaction.setFailed (true);
        transaction.end();
    }

    // The next committed change reaches the revision the rolled-back one had: the copy made
    // inside that transaction must not stand for it.
    db.exec ("INSERT INTO SampleTag (sampleId, tag) VALUES (1, 'other tag');");
    EXPECT_EQ (matches ("pending"), juce::StringArray());
    EXPECT_EQ (matches ("other tag"), juce::StringArray ("1"));
}

TEST_F (SampleSearchCopy, AFileMadeAgainAtTheSamePathIsNotTakenForTheOldOne)
{
    EXPECT_EQ (matches ("groov"), juce::StringArray ({ "1", "2" }));
    const auto revision = db.scalar ("SELECT revision FROM SampleSearchRevision");

    // The same rows but other names, written so that the new file reaches the old revision.
    const auto path = db.getFile();
    SQLiteConnectionPool::closeIdle();
    ASSERT_TRUE (path.deleteFile());
    {
        LibrarySchema schema;
        ASSERT_EQ (schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); }), "");
    }
    db.exec ("INSERT INTO SoundbankFolder (id, name, url) VALUES (1, 'Loops', 'x/Loops');"
             "INSERT INTO Sample (id, name, url, parentId, instrAbbr) VALUES (1, 'Calm.wav', 'a', 1, 'drm'),"
             " (2, 'Still.wav', 'b', 1, 'drm'), (3, 'Quiet.wav', 'c', 1, 'drm');"
             "INSERT INTO SampleTag (sampleId, tag) VALUES (2, 'Soft');");
    db.exec ("UPDATE SampleSearchRevision SET revision=" + juce::String (revision) + ";");

    EXPECT_EQ (matches ("groov"), juce::StringArray());
    EXPECT_EQ (matches ("soft"), juce::StringArray ("2"));
}

TEST_F (SampleSearchCopy, AnUnknownSourceFailsTheStatementWithItsName)
{
    sonivo::test::StderrCapture quiet;
    SQLiteTransaction transaction;
    EXPECT_EQ (idsOf (transaction, "SELECT id FROM IdSource ('NoSuchSource', ?)", "x"), juce::StringArray());
    EXPECT_TRUE (transaction.getConnection().getErrorText().contains ("no id source named NoSuchSource"))
        << transaction.getConnection().getErrorText();
    transaction.end();
}

/** A library file as an older version left it: every table at its current revision but without
    the search revision table and its triggers. */
class SearchRevisionUpdate : public ::testing::Test
{
protected:
    SearchRevisionUpdate()
    {
        for (const auto& name : db.column ("SELECT name FROM sqlite_master WHERE name LIKE 'SampleSearchRevision%'"
                                           " AND type='trigger'"))
            db.exec ("DROP TRIGGER " + name + ";");
        db.exec ("DROP TABLE SampleSearchRevision;"
                 "DELETE FROM SchemaVersion WHERE tableName='SampleSearchRevision';"
                 "INSERT INTO SoundbankFolder (id, name, url) VALUES (1, 'Loops', 'x/Loops');"
                 "INSERT INTO Sample (id, name, url, parentId, instrAbbr) VALUES (1, 'Deep Groove.wav', 'a', 1, 'drm');"
                 "INSERT INTO SampleTag (sampleId, tag) VALUES (1, 'keeper');");
        EXPECT_FALSE (SampleSearchRevision::isPresent());
    }

    juce::StringArray rows() const
    {
        return db.column ("SELECT 's' || id || name FROM Sample UNION ALL SELECT 't' || sampleId || tag FROM SampleTag"
                          " UNION ALL SELECT 'v' || tableName || revision FROM SchemaVersion ORDER BY 1");
    }

    sonivo::test::SchemaDatabase db;
};

TEST_F (SearchRevisionUpdate, AnExistingLibraryGetsTheRevisionWhichEveryWriterThenRaises)
{
    LibrarySchema schema;
    ASSERT_EQ (schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); }), "");
    ASSERT_TRUE (SampleSearchRevision::isPresent());

    // What raises it and what does not, each written outside the library's code.
    const std::pair<const char*, int> writes[] = {
        { "INSERT INTO Sample (id, name, url, parentId, instrAbbr) VALUES (2, 'New.wav', 'b', 1, 'drm');", 1 },
        { "UPDATE Sample SET rating=4, bpm=100;", 0 },
        { "UPDATE Sample SET instrAbbr='bse' WHERE id=2;", 1 },
        { "UPDATE SampleTag SET tag='kept';", 1 },
        { "INSERT INTO Userbank (name) VALUES ('Mine');", 0 },
        { "UPDATE SoundbankFolder SET url='y';", 0 },
        { "UPDATE SoundbankFolder SET name='Beats';", 1 },
        { "UPDATE Instrument SET name='Kit' WHERE abbr='drm';", 1 },
        { "DELETE FROM Sample;", 2 },
    };
    for (const auto& [sql, raised] : writes)
    {
        SCOPED_TRACE (sql);
        const auto before = db.scalar ("SELECT revision FROM SampleSearchRevision");
        db.exec (sql);
        EXPECT_EQ (db.scalar ("SELECT revision FROM SampleSearchRevision"), before + raised);
    }
}

TEST_F (SearchRevisionUpdate, AnUpdateFailingHalfwayLeavesTheFileAsItWasAndSearchWithoutTheCopy)
{
    // An object of the name of the last trigger makes the creation fail after the table and the
    // other triggers were made.
    db.exec ("CREATE TRIGGER SampleSearchRevision_afterInstrumentDelete AFTER DELETE ON Userbank BEGIN SELECT 1; END;");
    const auto rowsBefore = rows();
    const auto schemaBefore = db.column ("SELECT name FROM sqlite_master ORDER BY name");

    {
        sonivo::test::StderrCapture quiet;
        LibrarySchema schema;
        EXPECT_NE (schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); }), "");
    }

    EXPECT_EQ (rows(), rowsBefore);
    EXPECT_EQ (db.column ("SELECT name FROM sqlite_master ORDER BY name"), schemaBefore);
    EXPECT_FALSE (SampleSearchRevision::isPresent());
}
} // namespace
