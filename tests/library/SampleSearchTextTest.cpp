/*
 * Checks searches that SQL statements make through named id sources, and the revision number that
 * tells when the copied search text is out of date. The first tests search for text, change the
 * library through another connection or inside a transaction, and compare both the ids found and
 * the number of builds. The next ones register a small source of their own to test InIdSource row
 * by row. The last ones remove the revision table and its triggers, then let the schema update
 * create them again or fail on the way. Sources have to be registered before a statement names
 * them.
 */
#include "library/filters/SampleSearchText.h"
#include "library/schema/LibrarySchema.h"
#include "library/schema/SampleSearchRevision.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteConnectionPool.h"
#include "library/sqlite/SQLiteIdSource.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
/** The ids a statement's first column gives, on the transaction's connection. */
juce::StringArray idsOf (SQLiteTransaction& transaction, const juce::String& sql, const juce::String& value)
{
    // A statement that fails also ends as an empty list, so a caller expecting an error has to
    // look at the connection's error text. The statement is gone on return, before the caller ends
    // the transaction.
    juce::StringArray ids;
    SQLiteStatement statement (transaction, sql);
    statement.bindText (1, value);
    statement.next();
    while (statement.getResult().moveNext())
        ids.add (statement.getResult().getText (0));
    return ids;
}

// The search text is bound as a parameter, so it needs no quoting in the SQL.
const juce::String searchSql = "SELECT id FROM IdSource ('SampleSearch', ?)";

/** A library file with three samples in one folder, one of them tagged, all of instrument
    "drm". */
class SampleSearchCopy : public ::testing::Test
{
protected:
    SampleSearchCopy()
    {
        SampleSearchText::registerSource();
        // Made so that "groov" reaches sample 1 by its name, sample 2 only by its tag and sample 3
        // not at all, while "loops" reaches the three of them through their folder.
        db.exec ("INSERT INTO SoundbankFolder (id, name, url) VALUES (1, 'Loops', 'x/Loops');"
                 "INSERT INTO Sample (id, name, url, parentId, instrAbbr, rating) VALUES"
                 " (1, 'Deep Groove.wav', 'a', 1, 'drm', 0), (2, 'Bright Lead.wav', 'b', 1, 'drm', 0),"
                 " (3, 'Other.wav', 'c', 1, 'drm', 0);"
                 "INSERT INTO SampleTag (sampleId, tag) VALUES (2, 'Groovy');");
    }

    juce::StringArray matches (const juce::String& text)
    {
        // Each search has a transaction of its own, so it sees what was committed before it and
        // nothing that is still pending elsewhere.
        SQLiteTransaction transaction;
        auto ids = idsOf (transaction, searchSql, text);
        transaction.end();
        return ids;
    }

    // Being a member, it is built before the constructor body runs, so the tables exist when the
    // rows are inserted.
    sonivo::test::SchemaDatabase db;
};

TEST_F (SampleSearchCopy, IsBuiltOnceAndAgainOnlyAfterChangesOfSearchableText)
{
    EXPECT_EQ (matches ("groov"), juce::StringArray ({ "1", "2" }));
    // Read after the first search, which may have to build the copy. The count is static and other
    // tests add to it, so only differences from this value mean anything.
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
    // The edits build on each other, so their order matters: sample 3 joins by its new name,
    // sample 2 leaves with its tag and returns with the next one, sample 1 is deleted. The
    // folder's new name adds no id to 2 and 3, so for that edit the build count is what shows the
    // change was noticed.
    for (const auto& [sql, expected] : edits)
    {
        SCOPED_TRACE (sql);
        const auto before = SampleSearchText::getNumBuilds();
        db.exec (sql);
        // The search has to come before the count is read, since the copy is renewed by a search
        // and not by the write itself.
        EXPECT_EQ (matches ("groov"), expected);
        EXPECT_EQ (SampleSearchText::getNumBuilds(), before + 1);
    }
    EXPECT_EQ (matches ("box"), juce::StringArray ({ "2", "3" })) << "the renamed folder";
    // No row of Sample is touched here: the family is found through the instrument the samples
    // refer to.
    db.exec ("UPDATE Instrument SET family='Kettle' WHERE abbr='drm';");
    EXPECT_EQ (matches ("kettle"), juce::StringArray ({ "2", "3" })) << "the changed instrument family";
}

TEST_F (SampleSearchCopy, ChangesOfAWriteTransactionAreSeenInItAndForgottenWhenItIsRolledBack)
{
    // Makes a copy at the committed revision first, so the search inside the transaction has an
    // older copy it must not use.
    EXPECT_EQ (matches ("pending"), juce::StringArray());
    {
        SQLiteTransaction transaction (SQLiteTransaction::Locking::immediate);
        {
            // The inner block ends the insert statement before the search and the rollback.
            SQLiteStatement insert (transaction, "INSERT INTO SampleTag (sampleId, tag) VALUES (3, 'pending tag');");
            EXPECT_EQ (insert.execute(), 0);
        }
        // Uses idsOf on this transaction, because matches would open another one and could not see
        // the uncommitted tag.
        EXPECT_EQ (idsOf (transaction, searchSql, "pending"), juce::StringArray ("3"));
        // Marking the transaction as failed makes end roll it back instead of committing.
        transaction.setFailed (true);
        transaction.end();
    }

    // The next committed change reaches the revision the rolled-back one had: the copy made
    // inside that transaction must not stand for it.
    db.exec ("INSERT INTO SampleTag (sampleId, tag) VALUES (1, 'other tag');");
    // A copy left over from the rolled-back transaction would still give sample 3 here and nothing
    // for "other tag" below.
    EXPECT_EQ (matches ("pending"), juce::StringArray());
    EXPECT_EQ (matches ("other tag"), juce::StringArray ("1"));
}

TEST_F (SampleSearchCopy, AFileMadeAgainAtTheSamePathIsNotTakenForTheOldOne)
{
    EXPECT_EQ (matches ("groov"), juce::StringArray ({ "1", "2" }));
    // Kept so that the new file can be given the same number, leaving path and revision unable to
    // tell the two files apart.
    const auto revision = db.scalar ("SELECT revision FROM SampleSearchRevision");

    // The same rows but other names, written so that the new file reaches the old revision.
    const auto path = db.getFile();
    // Idle pooled connections still hold the old file open. Windows would refuse to delete it, and
    // on other systems they would go on reading the deleted file.
    SQLiteConnectionPool::closeIdle();
    ASSERT_TRUE (path.deleteFile());
    {
        LibrarySchema schema;
        // The callback runs the job at once, so the tables exist when updateSchema returns; an
        // empty text means success.
        ASSERT_EQ (schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); }), "");
    }
    db.exec ("INSERT INTO SoundbankFolder (id, name, url) VALUES (1, 'Loops', 'x/Loops');"
             "INSERT INTO Sample (id, name, url, parentId, instrAbbr) VALUES (1, 'Calm.wav', 'a', 1, 'drm'),"
             " (2, 'Still.wav', 'b', 1, 'drm'), (3, 'Quiet.wav', 'c', 1, 'drm');"
             "INSERT INTO SampleTag (sampleId, tag) VALUES (2, 'Soft');");
    // Comes after the inserts, because they raise the revision themselves and would move it past
    // the wanted number.
    db.exec ("UPDATE SampleSearchRevision SET revision=" + juce::String (revision) + ";");

    // The old copy would answer 1 and 2 here, though no name or tag in the new file contains the
    // text.
    EXPECT_EQ (matches ("groov"), juce::StringArray());
    EXPECT_EQ (matches ("soft"), juce::StringArray ("2"));
}

TEST_F (SampleSearchCopy, AnUnknownSourceFailsTheStatementWithItsName)
{
    sonivo::test::StderrCapture quiet;
    SQLiteTransaction transaction;
    // An empty list alone would look like a search without hits, hence the check of the error text
    // that follows, made while the transaction still holds its connection.
    EXPECT_EQ (idsOf (transaction, "SELECT id FROM IdSource ('NoSuchSource', ?)", "x"), juce::StringArray());
    EXPECT_TRUE (transaction.getConnection().getErrorText().contains ("no id source named NoSuchSource"))
        << transaction.getConnection().getErrorText();
    transaction.end();
}

/** An id source whose argument lists its ids ("1,5,9"), counting the calls. */
std::atomic<int> listedSourceCalls { 0 };

// Called at the start of each test that uses the source. It does not reset the call counter, so
// tests compare with a value read beforehand.
void registerListedSource()
{
    SQLiteIdSource::setProvider ("Listed",
                                 [] (sqlite3*, const juce::String& argument, juce::String& error)
                                 {
                                     // Counted before the argument is looked at, so failing calls
                                     // are included.
                                     ++listedSourceCalls;
                                     if (argument == "fail")
                                     {
                                         // Failure is a null pointer together with a text. An
                                         // empty argument is no failure: it gives a valid list
                                         // without ids.
                                         error = "listed source failed";
                                         return std::shared_ptr<const SQLiteIdSource::Ids>();
                                     }
                                     auto ids = std::make_shared<SQLiteIdSource::Ids>();
                                     for (const auto& id : juce::StringArray::fromTokens (argument, ",", {}))
                                         ids->push_back (id.getLargeIntValue());
                                     // Converted explicitly because the lambda has no declared
                                     // return type, so its two returns must have exactly the same
                                     // type.
                                     return std::shared_ptr<const SQLiteIdSource::Ids> (ids);
                                 });
}

/** The first column of every row, on a connection of this layer (which knows InIdSource). */
juce::StringArray pooledColumn (const juce::String& sql)
{
    SQLiteTransaction transaction;
    juce::StringArray rows;
    {
        // The block destroys the statement before the transaction ends.
        SQLiteStatement statement (transaction, sql);
        statement.next();
        while (statement.getResult().moveNext())
            rows.add (statement.getResult().getText (0));
    }
    transaction.end();
    return rows;
}

/** The rows of "SELECT x, InIdSource ('Listed', ?, x)" over probes, as "x:result". */
juce::StringArray membership (const juce::String& listed, const juce::String& probes)
{
    SQLiteTransaction transaction;
    juce::StringArray rows;
    {
        // The recursion cuts one probe off the front of rest at each step. For "1,2" it starts
        // with x NULL and rest "1,2,", then gives 1 with "2,", then 2 with an empty rest, which
        // stops it. The added comma lets the last probe be cut like the others, the cast makes x a
        // number, and the outer WHERE drops the NULL starting row.
        SQLiteStatement statement (transaction,
                                   "WITH RECURSIVE p (x, rest) AS (SELECT NULL, ?2 || ','"
                                   " UNION ALL SELECT CAST (substr (rest, 1, instr (rest, ',') - 1) AS INTEGER),"
                                   " substr (rest, instr (rest, ',') + 1) FROM p WHERE rest != '')"
                                   " SELECT x, InIdSource ('Listed', ?1, x) FROM p WHERE x IS NOT NULL");
        // The parameters are numbered in the SQL because the probes, ?2, appear in its text before
        // the listed ids, ?1.
        statement.bindText (1, listed);
        statement.bindText (2, probes);
        statement.next();
        auto& row = statement.getResult();
        while (row.moveNext())
            rows.add (row.getText (0) + ":" + row.getText (1));
    }
    transaction.end();
    return rows;
}

TEST (IdSourceMembership, AnswersEachRowFromTheSetOfItsSourceWhetherDenseOrSparse)
{
    sonivo::test::SchemaDatabase db;
    registerListedSource();
    // Dense ids are answered from a bit per id of their range, sparse ones by a search; the
    // probes fall inside, between, below, above and on the ends of the ranges.
    const struct
    {
        const char* listed;
        const char* probes;
        // One entry per probe, in the order of probes: 1 after the colon if the id is listed, 0 if
        // not.
        const char* expected;
    } cases[] = {
        { "3,4,5,70,130", "2,3,4,6,63,64,70,129,130,131,-1", "2:0,3:1,4:1,6:0,63:0,64:0,70:1,129:0,130:1,131:0,-1:0" },
        { "-5,0,7", "-6,-5,-4,0,7,8", "-6:0,-5:1,-4:0,0:1,7:1,8:0" },
        { "1,900000000000,9000000000000000000", "1,2,900000000000,900000000001,9000000000000000000,0",
          "1:1,2:0,900000000000:1,900000000001:0,9000000000000000000:1,0:0" },
        { "", "0,1", "0:0,1:0" },
    };
    // The first list spans 128 ids from 3 to 130, with 2 and 131 just outside. The second has a
    // negative lower end. The third reaches 9000000000000000000, close to the limit of 64-bit
    // integers, where a bit per id would be impossible. The empty list has no lowest or highest id
    // at all.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.listed);
        EXPECT_EQ (membership (c.listed, c.probes).joinIntoString (","), c.expected);
    }
}

TEST (IdSourceMembership, AsksItsSourceOncePerStatementAndAgainWhenTheArgumentChanges)
{
    sonivo::test::SchemaDatabase db;
    registerListedSource();
    auto before = listedSourceCalls.load();
    EXPECT_EQ (membership ("2,4,6", "1,2,3,4,5,6").joinIntoString (","), "1:0,2:1,3:0,4:1,5:0,6:1");
    EXPECT_EQ (listedSourceCalls.load(), before + 1) << "once for six rows";

    // An argument that changes from row to row is asked for each row's own set.
    before = listedSourceCalls.load();
    // By rows: 1 is in "1,2", 1 is not in "3", 3 is in "3", and 3 is not in "1,2". A set kept from
    // the row before would give a wrong answer at the second and the fourth.
    EXPECT_EQ (pooledColumn ("SELECT InIdSource ('Listed', a, x) FROM (SELECT '1,2' AS a, 1 AS x UNION ALL"
                          " SELECT '3', 1 UNION ALL SELECT '3', 3 UNION ALL SELECT '1,2', 3)"),
               juce::StringArray ({ "1", "0", "1", "0" }));
    // The argument goes from "1,2" to "3" and back, which takes three calls if the repeated "3"
    // reuses its set. A fourth call for that row is allowed.
    EXPECT_GE (listedSourceCalls.load(), before + 3);
}

TEST (IdSourceMembership, AFailingOrUnknownSourceFailsTheStatementWithItsText)
{
    sonivo::test::SchemaDatabase db;
    registerListedSource();
    sonivo::test::StderrCapture quiet;
    // Two ways to fail: no provider has the name, or the provider exists and reports an error of
    // its own. Both texts must reach the connection.
    for (const auto& [sql, expected] : { std::pair<const char*, const char*> { "SELECT InIdSource ('NoSuchSource', 'x', 1)",
                                                                                "no id source named NoSuchSource" },
                                         { "SELECT InIdSource ('Listed', 'fail', 1)", "listed source failed" } })
    {
        SCOPED_TRACE (sql);
        SQLiteTransaction transaction;
        {
            SQLiteStatement statement (transaction, sql);
            statement.next();
            // The failing function must yield no row, rather than a row with 0 or NULL that reads
            // as "not a member".
            EXPECT_FALSE (statement.getResult().moveNext());
        }
        // Read after the statement is destroyed but before the transaction ends: the text has to
        // outlast the statement.
        EXPECT_TRUE (transaction.getConnection().getErrorText().contains (expected))
            << transaction.getConnection().getErrorText();
        transaction.end();
    }
}

/** A library file as an older version left it: every table at its current revision but without
    the search revision table and its triggers. */
class SearchRevisionUpdate : public ::testing::Test
{
protected:
    SearchRevisionUpdate()
    {
        // The triggers belong to the tables they watch, so dropping the revision table would leave
        // them behind, and the inserts below would then fail on a missing table. Their names are
        // read from the schema instead of being listed here.
        for (const auto& name : db.column ("SELECT name FROM sqlite_master WHERE name LIKE 'SampleSearchRevision%'"
                                           " AND type='trigger'"))
            db.exec ("DROP TRIGGER " + name + ";");
        // The SchemaVersion row goes too, otherwise the file would still record a revision for a
        // table it no longer has.
        db.exec ("DROP TABLE SampleSearchRevision;"
                 "DELETE FROM SchemaVersion WHERE tableName='SampleSearchRevision';"
                 "INSERT INTO SoundbankFolder (id, name, url) VALUES (1, 'Loops', 'x/Loops');"
                 "INSERT INTO Sample (id, name, url, parentId, instrAbbr) VALUES (1, 'Deep Groove.wav', 'a', 1, 'drm');"
                 "INSERT INTO SampleTag (sampleId, tag) VALUES (1, 'keeper');");
        EXPECT_FALSE (SampleSearchRevision::isPresent());
    }

    // A sorted picture of samples, tags and table revisions for comparing before and after. The
    // first letter keeps the tables apart, as in "s1Deep Groove.wav" and "t1keeper".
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
    // The rise is per changed row: the final DELETE raises the revision by 2 because the first
    // write added a second sample. Changes of rating, tempo or folder URL leave it alone, as none
    // of them is searchable text.
    for (const auto& [sql, raised] : writes)
    {
        SCOPED_TRACE (sql);
        // Read anew for each write, so one wrong step does not make the later ones fail as well.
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
    // Both pictures are taken after the blocking trigger was made, so it belongs to the state that
    // must be found again.
    const auto rowsBefore = rows();
    const auto schemaBefore = db.column ("SELECT name FROM sqlite_master ORDER BY name");

    {
        sonivo::test::StderrCapture quiet;
        LibrarySchema schema;
        // Here a non-empty text is wanted: the update has to report that it failed.
        EXPECT_NE (schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); }), "");
    }

    // Includes the SchemaVersion rows, so a revision recorded for the table that could not be
    // completed would show up here.
    EXPECT_EQ (rows(), rowsBefore);
    // Shows that the table and triggers made before the failure are gone again.
    EXPECT_EQ (db.column ("SELECT name FROM sqlite_master ORDER BY name"), schemaBefore);
    EXPECT_FALSE (SampleSearchRevision::isPresent());
}
} // namespace
