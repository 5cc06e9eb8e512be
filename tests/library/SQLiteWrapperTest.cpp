/*
 * Exercises an SQLite wrapper: statements on a temporary database, the connection's error list and
 * log, the end of transactions, and a builder of SELECT texts that needs no database. Rows go in
 * through the database helper or a statement and are read back through a result or, once the
 * transaction is over, through the helper, which shows what was really committed. A statement is
 * made on a transaction and goes out of scope before it. After next() a result is read with
 * moveNext(), whose first true stands for the row next() has already reached.
 */
#include "library/sqlite/SQLiteSelectBuilder.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/TempDatabase.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <cstring>

using sonivo::test::TempDatabase;

namespace
{
class SQLiteWrapper : public ::testing::Test
{
protected:
    // The UNIQUE name gives the tests a constraint to violate on demand, and the INTEGER PRIMARY
    // KEY makes id the row id, so that insert() can be checked against it.
    void SetUp() override { db.exec ("CREATE TABLE T (id INTEGER PRIMARY KEY, name TEXT UNIQUE, n INTEGER);"); }

    TempDatabase db;
};
} // namespace

TEST_F (SQLiteWrapper, ASyntaxErrorLeavesNoHandleAndThreeErrorEntries)
{
    sonivo::test::StderrCapture capture;
    SQLiteTransaction transaction;
    const auto errorsBefore = transaction.getConnection().getErrors().size();

    SQLiteStatement statement (transaction, "SELEKT * FROM T");
    EXPECT_FALSE (statement.isPrepared());

    // errors refers to the connection's own list, so the size checked again after the later calls
    // would show an entry they added. The fixed indexes 0 to 2 also need the list to have been
    // empty before.
    const auto& errors = transaction.getConnection().getErrors();
    ASSERT_EQ (errors.size() - errorsBefore, 3);
    EXPECT_EQ (errors[0], "SQLiteQuery failed to prepare statement:");
    EXPECT_TRUE (errors[1].contains ("syntax error")) << errors[1];
    EXPECT_EQ (errors[2], " in sql: SELEKT * FROM T");

    EXPECT_EQ (statement.execute(), -1);
    EXPECT_EQ (statement.insert(), -1);
    statement.next();
    EXPECT_FALSE (statement.getResult().moveNext());
    EXPECT_EQ (errors.size(), 3) << "the failed statement reports nothing more";

    // Each entry is also one ERROR line of the connection's logger.
    EXPECT_NE (capture.text().find ("SQLiteConnection\tERROR\tSQLiteQuery failed to prepare statement:\n"), std::string::npos);
    EXPECT_NE (capture.text().find ("SQLiteConnection\tERROR\t in sql: SELEKT * FROM T\n"), std::string::npos);
    EXPECT_EQ (capture.text().find ("DEBUG"), std::string::npos) << "DEBUG is below the loggers' minimum level";
}

TEST_F (SQLiteWrapper, ExecuteOnASelectThatReturnsARowFailsWithCode100)
{
    db.exec ("INSERT INTO T VALUES (1, 'a', 1);");
    SQLiteTransaction transaction;
    SQLiteStatement statement (transaction, "SELECT * FROM T");

    // 100 is SQLITE_ROW: the step met a row where execute() expects SQLITE_DONE, 101. The code of
    // the step is returned rather than -1, and the three entries are still added.
    EXPECT_EQ (statement.execute(), 100);
    const auto& errors = transaction.getConnection().getErrors();
    ASSERT_EQ (errors.size(), 3);
    EXPECT_EQ (errors[0], "SQLiteQuery failed to execute an inserting/updating/creating/altering query:");
    EXPECT_EQ (errors[2], " with sql: SELECT * FROM T");
}

TEST_F (SQLiteWrapper, InsertReturnsTheRowIdOrMinusOneOnAConstraintViolation)
{
    SQLiteTransaction transaction;
    {
        SQLiteStatement first (transaction, "INSERT INTO T VALUES (41, 'x', 0)");
        EXPECT_EQ (first.insert(), 41);
        // A NULL id lets SQLite choose the largest row id plus one, so after 41 comes 42.
        SQLiteStatement second (transaction, "INSERT INTO T VALUES (NULL, 'y', 0)");
        EXPECT_EQ (second.insert(), 42);
        EXPECT_TRUE (transaction.getConnection().getErrors().isEmpty());

        SQLiteStatement duplicate (transaction, "INSERT INTO T VALUES (NULL, 'x', 0)");
        EXPECT_EQ (duplicate.insert(), -1);
    }
    const auto& errors = transaction.getConnection().getErrors();
    ASSERT_EQ (errors.size(), 3);
    EXPECT_EQ (errors[0], "SQLiteQuery failed to execute an inserting query:");
    EXPECT_TRUE (errors[1].contains ("UNIQUE")) << errors[1];
    EXPECT_EQ (errors[2], " with sql: INSERT INTO T VALUES (NULL, 'x', 0)");
}

TEST_F (SQLiteWrapper, MoveNextYieldsExactlyTheRowsOfTheQuery)
{
    db.exec ("INSERT INTO T VALUES (1, 'one', 10); INSERT INTO T VALUES (2, NULL, 20); INSERT INTO T VALUES (3, 'three', 30);");

    struct Case
    {
        const char* sql;
        juce::StringArray names;
        juce::Array<juce::int64> numbers;
    };
    // The cases cover no row, one row and several. Row 2 has a NULL name, which is why the third
    // list has an empty text between "one" and "three".
    const Case cases[] = {
        { "SELECT name, n FROM T WHERE id > 99", {}, {} },
        { "SELECT name, n FROM T WHERE id = 3", { "three" }, { 30 } },
        { "SELECT name, n FROM T ORDER BY id", { "one", "", "three" }, { 10, 20, 30 } },
    };

    SQLiteTransaction transaction;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sql);
        SQLiteStatement query (transaction, c.sql);
        query.next();
        // next() already steps to the first row, yet the loop below has to deliver that row too:
        // for the third case moveNext() is true for 10, 20 and 30, then false, and false again
        // when asked once more.
        EXPECT_EQ (query.hasRow(), ! c.names.isEmpty());

        juce::StringArray names;
        juce::Array<juce::int64> numbers;
        auto& result = query.getResult();
        while (result.moveNext())
        {
            names.add (result.getText (0)); // NULL reads as the empty text
            numbers.add (result.getInt64 (1));
        }
        EXPECT_EQ (names, c.names);
        EXPECT_EQ (numbers, c.numbers);
        EXPECT_FALSE (result.moveNext());
    }
    EXPECT_TRUE (transaction.getConnection().getErrors().isEmpty());
}

TEST_F (SQLiteWrapper, BoundTextIsCopiedAndKeepsApostrophesAndUnicode)
{
    const auto title = juce::String (juce::CharPointer_UTF8 ("Rock 'n' Roll \xc3\xa9t\xc3\xa9; DROP TABLE T;--"));
    {
        SQLiteTransaction transaction;
        SQLiteStatement insert (transaction, "INSERT INTO T VALUES (NULL, ?, ?)");
        // The caller's text changes after binding (here its own buffer is overwritten, as a
        // freed temporary's would be): the statement must have taken its own copy.
        auto bound = juce::String::fromUTF8 (title.toRawUTF8()); // a buffer of its own
        insert.bindText (1, bound);
        // juce::String shares its buffer between copies, so writing into it in place would also
        // show through a mere String copy kept by the statement. The byte count leaves out the
        // terminating zero, which stays intact.
        std::memset (const_cast<char*> (bound.toRawUTF8()), '#', bound.getNumBytesAsUTF8());
        insert.bindInt (2, 7);
        EXPECT_GT (insert.insert(), 0);

        SQLiteStatement query (transaction, "SELECT name, n FROM T WHERE name=?");
        query.bindText (1, juce::String (title));
        query.next();
        ASSERT_TRUE (query.getResult().moveNext());
        EXPECT_EQ (query.getResult().getText (0), title);
        EXPECT_EQ (query.getResult().getInt (1), 7);

        // SQLite refuses to bind to a statement that has been stepped and not reset, so reset()
        // has to come before the new value. The row of the former value must be gone afterwards as
        // well.
        query.reset();
        query.bindText (1, "nothing");
        query.next();
        EXPECT_FALSE (query.getResult().moveNext());
    }
    // Read after the transaction's scope has closed. A count of 1 shows that the row was committed
    // and that the DROP TABLE inside the text was stored, not run.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM T"), 1);
}

TEST_F (SQLiteWrapper, OnlyTheFailedFlagDecidesBetweenCommitAndRollback)
{
    struct Case
    {
        const char* name;
        bool failed;
        bool stepFailure;
        juce::int64 rowsAfter;
    };
    const Case cases[] = {
        { "clean commit", false, false, 1 },
        { "failed without any statement error rolls back", true, false, 0 },
        { "step failures without the flag still commit", false, true, 1 },
        { "failed with step failures rolls back", true, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one database, so each starts from an empty table; otherwise the UNIQUE
        // name left by a committed case would make the next insert fail.
        db.exec ("DELETE FROM T;");
        {
            SQLiteTransaction transaction;
            {
                SQLiteStatement insert (transaction, "INSERT INTO T VALUES (NULL, 'kept?', 1)");
                insert.insert();
                // The failing insert undoes only itself: SQLite keeps the first row and leaves the
                // transaction open, so a commit still finds 1 row.
                if (c.stepFailure)
                {
                    SQLiteStatement duplicate (transaction, "INSERT INTO T VALUES (NULL, 'kept?', 1)");
                    EXPECT_EQ (duplicate.insert(), -1);
                }
            }
            transaction.setFailed (c.failed);
            EXPECT_EQ (transaction.end(), 0);
            EXPECT_TRUE (transaction.isEnded());
        }
        EXPECT_EQ (db.scalar ("SELECT count(*) FROM T"), c.rowsAfter);
    }
}

TEST_F (SQLiteWrapper, TheDestructorEndsATransactionThatWasNotEnded)
{
    {
        SQLiteTransaction transaction;
        SQLiteStatement insert (transaction, "INSERT INTO T VALUES (NULL, 'auto', 1)");
        insert.insert();
    }
    EXPECT_EQ (db.column ("SELECT name FROM T"), juce::StringArray ("auto"));
}

TEST (SQLiteConnectionOpen, AFileThatCannotBeOpenedIsReportedAndEveryStatementFails)
{
    TempDatabase db;
    const auto path = db.getFile().getParentDirectory().getChildFile ("missing-folder").getChildFile ("x.db");
    // The transaction takes no path, so the default has to be set before it is made. SQLite
    // creates a missing file but not a missing folder, which makes this open fail.
    SQLiteDatabase::setDefaultPath (path.getFullPathName());

    sonivo::test::StderrCapture capture;
    SQLiteTransaction transaction;
    const auto& errors = transaction.getConnection().getErrors();
    ASSERT_FALSE (errors.isEmpty());
    EXPECT_TRUE (errors[0].startsWith ("Failed to open database at " + path.getFullPathName() + ": ")) << errors[0];
    EXPECT_EQ (transaction.getConnection().getHandle(), nullptr);

    SQLiteStatement statement (transaction, "SELECT 1");
    EXPECT_FALSE (statement.isPrepared());
    EXPECT_EQ (statement.execute(), -1);
    EXPECT_TRUE (errors.contains ("SQLiteQuery failed to prepare statement:"));
    EXPECT_NE (transaction.end(), 0) << "the commit of an unopened file must not report success";
    EXPECT_FALSE (path.exists());
}

TEST (SQLiteSelectBuilder, QuoteDoublesApostrophesAndWrapsTheText)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // Each apostrophe becomes two and one is added at either end: the text of two apostrophes
    // gives 2 * 2 + 2 = 6.
    const Case cases[] = {
        { "plain", "'plain'" },
        { "", "''" },
        { "''", "''''''" },
        { "it's", "'it''s'" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SQLiteSelectBuilder::quote (c.text), c.expected);
    }
}

TEST (SQLiteSelectBuilder, JoinsATableOncePerAliasAndBuildsOnlyTheNonEmptyParts)
{
    SQLiteSelectBuilder query;
    query.columns = "s.name";
    query.setFrom ("Sample", "s");
    EXPECT_EQ (query.build(), "SELECT s.name FROM Sample s");

    query.addJoin ("Instrument", "i", "i.abbr=s.instrAbbr");
    // Same alias and a table name differing only in case: this counts as the same join and adds
    // nothing.
    query.addJoin ("instrument", "i", "i.abbr=s.instrAbbr");
    EXPECT_EQ (query.joins, " INNER JOIN Instrument i ON i.abbr=s.instrAbbr");

    query.addJoin ("Instrument", "i2", "i2.abbr=s.instrAbbr");
    EXPECT_EQ (query.joins, " INNER JOIN Instrument i ON i.abbr=s.instrAbbr INNER JOIN Instrument i2 ON i2.abbr=s.instrAbbr");
    EXPECT_EQ (query.joinedTables.getValue ("INSTRUMENT", {}), "i2");

    // A table not joined yet is joined even under the empty alias.
    query.addJoin ("Soundbank", "", "Soundbank.id=s.soundbankId");
    EXPECT_TRUE (query.joins.endsWith (" INNER JOIN Soundbank  ON Soundbank.id=s.soundbankId"));

    SQLiteSelectBuilder full;
    full.columns = "count(*)";
    full.setFrom ("Sample", "s");
    full.where = "s.rating>2";
    full.groupBy = "s.key";
    full.orderBy = "s.key";
    EXPECT_EQ (full.build(), "SELECT count(*) FROM Sample s WHERE s.rating>2 GROUP BY s.key ORDER BY s.key");
}
