/*
 * Runs transactions and bare connections against a temporary database and checks which SQLite
 * handle each of them gets, and in what state. A handle goes back to the pool when its user is
 * destroyed, so the tests let their connections go out of scope before they count idle handles.
 * Identity is tested with a temporary table called Marker, which only the handle that created it
 * can see. The pool is shared by the whole process, so the fixture empties it before and after
 * each test. Later tests look at the prepared statements a handle keeps, at the warm mark and at
 * interrupting a running query.
 */
#include "library/sqlite/SQLiteConnectionPool.h"
#include "library/sqlite/SQLiteInterruption.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/TempDatabase.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

using sonivo::test::TempDatabase;

namespace
{
/** Runs one statement in a transaction of its own; returns the first column of each row. */
juce::StringArray runInTransaction (const juce::String& sql, juce::StringArray* errors = nullptr)
{
    juce::StringArray rows;
    SQLiteTransaction transaction;
    {
        // The inner scope destroys the statement before the transaction ends, so no half-read
        // statement is open at that point.
        SQLiteStatement statement (transaction, sql);
        statement.next();
        while (statement.getResult().moveNext())
            rows.add (statement.getResult().getText (0));
    }
    transaction.end();
    // Read after end, so that errors raised by ending the transaction are included.
    if (errors != nullptr)
        *errors = transaction.getConnection().getErrors();
    return rows;
}

/** A temporary table lives as long as its handle: seeing it tells which handle a transaction got. */
bool handleHasMarker()
{
    sonivo::test::StderrCapture quiet; // "no such table" of a fresh handle
    // Marker is never filled, so a handle that has it answers with the single row "0". On any
    // other handle the query fails and gives no rows, and an empty array does not equal "0".
    return runInTransaction ("SELECT count(*) FROM temp.Marker") == juce::StringArray ("0");
}

class SQLiteConnectionPoolTest : public ::testing::Test
{
protected:
    SQLiteConnectionPoolTest()
    {
        // Handles left idle by an earlier test would upset the counts that getNumIdle gives.
        SQLiteConnectionPool::closeIdle();
        db.exec ("CREATE TABLE T (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO T VALUES (1, 'first');");
    }
    // The destructor body runs before the member db is destroyed, so idle handles on the file are
    // closed while it still exists.
    ~SQLiteConnectionPoolTest() override { SQLiteConnectionPool::closeIdle(); }

    TempDatabase db;
};
} // namespace

TEST_F (SQLiteConnectionPoolTest, TheNextTransactionReusesTheOpenHandleButStartsWithNoErrors)
{
    {
        sonivo::test::StderrCapture quiet;
        juce::StringArray errors;
        runInTransaction ("CREATE TEMP TABLE Marker (x)");
        // The misspelt keyword is deliberate: it leaves an error on the connection, which the next
        // borrower must not see.
        runInTransaction ("SELEKT 1", &errors);
        EXPECT_FALSE (errors.isEmpty());
    }
    // One idle handle after two transactions: the second took the first one's handle, and the
    // error did not keep it from being returned.
    EXPECT_EQ (SQLiteConnectionPool::getNumIdle(), 1);

    juce::StringArray errors;
    EXPECT_EQ (runInTransaction ("SELECT name FROM T", &errors), juce::StringArray ("first"));
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    EXPECT_TRUE (handleHasMarker());
}

TEST_F (SQLiteConnectionPoolTest, AFileReplacedAtThePathIsReadThroughANewHandle)
{
    runInTransaction ("CREATE TEMP TABLE Marker (x)");
    ASSERT_EQ (runInTransaction ("SELECT name FROM T"), juce::StringArray ("first"));

    // Another file moved over the path, as a file replaced by copy-and-rename is.
    const auto other = db.getFile().getSiblingFile ("other.db");
    sonivo::test::rawExec (other, "CREATE TABLE T (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO T VALUES (1, 'second');");
    // On POSIX systems a handle opened earlier would go on reading the replaced file and still
    // answer "first".
    ASSERT_TRUE (other.moveFileTo (db.getFile()));

    EXPECT_EQ (runInTransaction ("SELECT name FROM T"), juce::StringArray ("second"));
    EXPECT_FALSE (handleHasMarker());
}

TEST_F (SQLiteConnectionPoolTest, AHandleLeftInsideATransactionIsClosedAndWhatItWroteRolledBack)
{
    runInTransaction ("CREATE TEMP TABLE Marker (x)");
    {
        // This pooled connection is destroyed with its BEGIN IMMEDIATE still open. Had the handle
        // been kept as it is, the next borrower would start inside a foreign transaction, and the
        // write lock would remain.
        SQLiteConnection connection (db.getFile().getFullPathName(), SQLiteConnection::Reuse::pooled);
        SQLiteStatement (connection, "BEGIN IMMEDIATE").execute();
        SQLiteStatement (connection, "INSERT INTO T VALUES (2, 'uncommitted')").execute();
    }
    EXPECT_EQ (SQLiteConnectionPool::getNumIdle(), 0);

    // Nothing of it is seen, and its write lock is gone.
    EXPECT_EQ (runInTransaction ("SELECT name FROM T ORDER BY id"), juce::StringArray ("first"));
    // With no waiting time, a write lock left behind makes the insert fail at once and does not
    // merely delay it.
    SQLiteConnection::setBusyTimeoutMs (0);
    SQLiteTransaction writer;
    const auto inserted = SQLiteStatement (writer, "INSERT INTO T VALUES (3, 'later')").execute();
    // The timeout is a static setting, so it is put back before the checks and does not carry over
    // into other tests.
    SQLiteConnection::setBusyTimeoutMs (SQLiteConnection::defaultBusyTimeoutMs);
    EXPECT_EQ (inserted, 0);
    EXPECT_EQ (writer.end(), 0);
    EXPECT_FALSE (handleHasMarker());
}

TEST_F (SQLiteConnectionPoolTest, InMemoryDatabasesAreNeverShared)
{
    // SQLite gives each connection to ":memory:" a new, empty database, so the table M made by the
    // first transaction is gone for the second.
    SQLiteDatabase::setDefaultPath (":memory:");
    runInTransaction ("CREATE TABLE M (x)");
    {
        sonivo::test::StderrCapture quiet;
        juce::StringArray errors;
        runInTransaction ("SELECT count(*) FROM M", &errors);
        EXPECT_FALSE (errors.isEmpty()) << "each transaction has a database of its own";
    }
    EXPECT_EQ (SQLiteConnectionPool::getNumIdle(), 0);
}

TEST_F (SQLiteConnectionPoolTest, ThreadsBorrowAndReturnHandlesWithoutSharingOneAtATime)
{
    constexpr int numThreads = 6;
    constexpr int transactionsPerThread = 40;
    std::atomic<int> failures { 0 };

    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
    {
        // The thread number is captured by value because t changes while the threads start; the
        // failure counter is shared by reference.
        threads.emplace_back (
            [t, &failures]
            {
                for (int i = 0; i < transactionsPerThread; ++i)
                {
                    SQLiteTransaction transaction;
                    {
                        SQLiteStatement insert (transaction, "INSERT INTO T (name) VALUES (?)");
                        insert.bindText (1, juce::String (t));
                        if (insert.insert() < 0)
                            ++failures;
                        SQLiteStatement count (transaction, "SELECT count(*) FROM T");
                        count.next();
                        // A transaction sees its own insert, so the count is at least 2: the
                        // fixture's row and the one just added.
                        if (! count.getResult().moveNext() || count.getResult().getInt (0) < 2)
                            ++failures;
                    }
                    // The order of the two conditions matters: end runs first, so errors it causes
                    // are seen by hasErrors.
                    if (transaction.end() != 0 || transaction.getConnection().hasErrors())
                        ++failures;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
    // The fixture's row plus 6 * 40 inserts makes 241. A lost or doubled insert would change the
    // sum.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM T"), 1 + numThreads * transactionsPerThread);
    EXPECT_LE (SQLiteConnectionPool::getNumIdle(), SQLiteConnectionPool::maxIdle);
    EXPECT_GE (SQLiteConnectionPool::getNumIdle(), 1);
}

namespace
{
/** The statements alive on the handle the next transaction borrows. */
std::vector<sqlite3_stmt*> statementsOfTheNextHandle()
{
    std::vector<sqlite3_stmt*> statements;
    SQLiteTransaction transaction;
    auto* handle = transaction.getConnection().getHandle();
    // Passing a null statement to sqlite3_next_stmt asks for the first one on the handle. The
    // callers use the collected pointers after this transaction has ended, which works only as
    // long as the idle handle stays open and keeps these statements.
    for (auto* s = sqlite3_next_stmt (handle, nullptr); s != nullptr; s = sqlite3_next_stmt (handle, s))
        statements.push_back (s);
    transaction.end();
    return statements;
}
} // namespace

TEST_F (SQLiteConnectionPoolTest, AStatementRunAgainOnTheHandleIsTheOnePreparedBeforeResetAndUnbound)
{
    const auto firstRowOf = [] (bool bind)
    {
        // A value no query returns, so that "no row came" differs from a row whose text is empty.
        juce::String value = "(none)";
        SQLiteTransaction transaction;
        {
            // The SQL text is the same whether or not a value is bound, so both calls ask for the
            // same kept statement.
            SQLiteStatement statement (transaction, "SELECT ?1 UNION ALL SELECT 'second'");
            if (bind)
                statement.bindText (1, "bound");
            statement.next();
            if (statement.getResult().moveNext())
                value = statement.getResult().getText (0);
            // The second row is never read: the statement goes back to the cache mid-way.
        }
        transaction.end();
        return value;
    };

    EXPECT_EQ (firstRowOf (true), "bound");
    const auto kept = statementsOfTheNextHandle();
    // An unbound parameter is NULL in SQLite and reads as empty text here. A leftover binding
    // would give "bound" again.
    EXPECT_EQ (firstRowOf (false), "") << "the value bound before is gone";
    EXPECT_EQ (statementsOfTheNextHandle(), kept) << "nothing was prepared again";
    EXPECT_EQ (SQLiteConnectionPool::getNumIdle(), 1) << "a handle holding only kept statements is kept";

    // A kept statement left after its first row holds no lock: another connection writes at once.
    SQLiteConnection::setBusyTimeoutMs (0);
    SQLiteConnection other (db.getFile().getFullPathName());
    const auto inserted = SQLiteStatement (other, "INSERT INTO T VALUES (9, 'written')").execute();
    SQLiteConnection::setBusyTimeoutMs (SQLiteConnection::defaultBusyTimeoutMs);
    EXPECT_EQ (inserted, 0);
}

TEST_F (SQLiteConnectionPoolTest, AHandleKeepsAtMostItsCacheCapacityOfStatementsAndDropsTheLeastRecent)
{
    const auto run = [] (int n)
    {
        SQLiteTransaction transaction;
        // The temporary statement is destroyed at the end of this line, before the transaction
        // ends.
        SQLiteStatement (transaction, "SELECT " + juce::String (n)).next();
        transaction.end();
    };
    // Each number makes a different SQL text and so a statement of its own. Ten more than fit are
    // run, so "SELECT 0", the least recently used, must have been dropped while the last one is
    // still there.
    const int many = (int) SQLiteStatementCache::capacity + 10;
    for (int n = 0; n < many; ++n)
        run (n);

    const auto kept = statementsOfTheNextHandle();
    // The transaction's own control statements are kept too; never more than the capacity.
    EXPECT_LE (kept.size(), SQLiteStatementCache::capacity);
    juce::StringArray texts;
    for (auto* s : kept)
        texts.add (sqlite3_sql (s));
    EXPECT_TRUE (texts.contains ("SELECT " + juce::String (many - 1)));
    EXPECT_FALSE (texts.contains ("SELECT 0"));
}

TEST_F (SQLiteConnectionPoolTest, AWarmHandleIsLentBeforeOnesKeptAfterIt)
{
    {
        // Destroyed last, the cold one goes back last: without the warm mark it would be lent first.
        SQLiteConnection cold (db.getFile().getFullPathName(), SQLiteConnection::Reuse::pooled);
        SQLiteConnection warm (db.getFile().getFullPathName(), SQLiteConnection::Reuse::pooled);
        SQLiteStatement (warm, "CREATE TEMP TABLE Marker (x)").execute();
        warm.markWarm();
    }
    EXPECT_EQ (SQLiteConnectionPool::getNumIdle(), 2);
    EXPECT_TRUE (handleHasMarker());

    // Both transactions stay open together, so the second cannot get the first one's handle and
    // takes the cold one. The first is still warm although handleHasMarker borrowed and returned
    // that handle, so the mark outlasts a loan.
    SQLiteTransaction first;
    EXPECT_TRUE (first.getConnection().isWarm());
    SQLiteTransaction second;
    EXPECT_FALSE (second.getConnection().isWarm());
}

TEST_F (SQLiteConnectionPoolTest, AStatementInAnInterruptionScopeStopsWhenItsFlagIsSetAndLogsNothing)
{
    std::atomic<bool> stop { false };
    std::atomic<bool> started { false };
    juce::StringArray errors;
    // Starts as true, so the check below passes only if the reader thread really got no row.
    bool rowCame = true;
    sonivo::test::StderrCapture log;

    std::thread reader (
        [&]
        {
            // The scope is opened on the thread that runs the query and before the transaction, so
            // it is also the last of the two to be destroyed.
            const SQLiteInterruption::Scope scope (stop);
            SQLiteTransaction transaction;
            {
                // Counts for ever unless stopped.
                SQLiteStatement endless (transaction, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
                                                      " SELECT count(*) FROM n");
                started = true;
                endless.next();
                rowCame = endless.hasRow();
            }
            transaction.end();
            errors = transaction.getConnection().getErrors();
        });
    while (! started)
        std::this_thread::yield();
    // started is set just before the query is stepped, so this pause gives SQLite time to be
    // inside the endless count when the flag changes.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    stop = true;
    reader.join();

    // The plain variables rowCame and errors are written by the reader, so they may be read only
    // after the join.
    EXPECT_FALSE (rowCame);
    EXPECT_TRUE (errors.joinIntoString ("\n").contains ("interrupted")) << errors.joinIntoString ("\n");
    // The interruption is kept among the connection's errors, where a caller can find it, but must
    // not appear in the log.
    EXPECT_EQ (log.text().find ("SQLiteConnection"), std::string::npos) << log.text();

    // The handle goes on serving transactions without a scope.
    EXPECT_EQ (runInTransaction ("SELECT name FROM T"), juce::StringArray ("first"));
}
