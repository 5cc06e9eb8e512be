/*
 * Lets two threads work on one temporary library file at the same moment and checks the outcome
 * with SQL once both are joined. One case has them insert rows through transactions of their own,
 * the other runs the whole schema update twice on a fresh file. The threads leave their results in
 * an atomic counter or in separate array slots, which the main thread reads after the joins.
 */
#include "library/schema/LibrarySchema.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/TempDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using sonivo::test::TempDatabase;

// Both programs (and several threads of one) use the file at once. Every connection waits
// for the others' locks, so no unit of work fails with "database is locked".
TEST (TwoConnections, WritingAtTheSameTimeBothSucceed)
{
    TempDatabase db;
    db.exec ("CREATE TABLE Log (id INTEGER PRIMARY KEY, writer INTEGER, n INTEGER);");

    constexpr int transactionsPerWriter = 30;
    constexpr int rowsPerTransaction = 20;
    std::atomic<int> failures { 0 };

    const auto writer = [&] (int writerId)
    {
        for (int t = 0; t < transactionsPerWriter; ++t)
        {
            SQLiteTransaction transaction;
            {
                // The inner block ends the statement's life before transaction.end(), so this
                // prepared statement is no longer open when the transaction finishes.
                SQLiteStatement insert (transaction, "INSERT INTO Log VALUES (NULL, ?, ?)");
                for (int n = 0; n < rowsPerTransaction; ++n)
                {
                    insert.reset();
                    insert.bindInt (1, writerId);
                    insert.bindInt (2, n);
                    if (insert.insert() < 0)
                        ++failures;
                }
            }
            if (transaction.end() != 0 || transaction.getConnection().hasErrors())
                ++failures;
        }
    };

    std::thread first (writer, 1);
    std::thread second (writer, 2);
    first.join();
    second.join();

    EXPECT_EQ (failures.load(), 0);
    // 30 transactions of 20 rows make 600 per writer, so a lost or repeated transaction would show
    // in the count.
    EXPECT_EQ (db.column ("SELECT writer || ':' || count(*) FROM Log GROUP BY writer ORDER BY writer"),
               juce::StringArray ({ "1:600", "2:600" }));
}

TEST (TwoConnections, TwoSchemaUpdatesOfAFreshFileCreateItOnce)
{
    TempDatabase db;
    juce::String errors[2];

    const auto update = [&errors] (int index)
    {
        LibrarySchema schema;
        // Running the job inside the callback keeps the update on the calling thread, so join()
        // also waits for it.
        errors[index] = schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    };

    std::thread first (update, 0);
    std::thread second (update, 1);
    first.join();
    second.join();

    EXPECT_EQ (errors[0], "");
    EXPECT_EQ (errors[1], "");
    // A second run that filled the table again would give 952 rows here, twice 476.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Instrument"), 476);
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SchemaVersion"), 16); // 14 tables, Global and SchemaVersion
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SampleSearchRevision"), 1);
}
