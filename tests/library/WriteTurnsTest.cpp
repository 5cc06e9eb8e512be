// Connections that take turns at the file: the lock files, and a long writer that lets a waiting
// connection in between two of its short transactions.

#include "library/sqlite/FileLock.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "library/sqlite/SQLiteWritePace.h"
#include "tests/library/TempDatabase.h"

#include <gtest/gtest.h>

#include <thread>

using sonivo::test::TempDatabase;

TEST (FileLocks, ModesExcludeEachOtherAsTheyShouldAndARemovedFileIsTakenAnew)
{
    const TempDatabase db; // a fresh folder
    const auto file = db.getFile().getSiblingFile ("work.lock");
    using Mode = FileLock::Mode;

    const struct
    {
        Mode held, wanted;
        bool granted;
    } cases[] = {
        { Mode::exclusive, Mode::exclusive, false },
        { Mode::exclusive, Mode::shared, false },
        { Mode::shared, Mode::exclusive, false },
        { Mode::shared, Mode::shared, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.held * 10 + (int) c.wanted);
        FileLock holder (file, c.held);
        ASSERT_TRUE (holder.tryLock());
        FileLock other (file, c.wanted);
        EXPECT_EQ (other.tryLock(), c.granted);
        EXPECT_EQ (other.lockWithin (20), c.granted);
        holder.release();
        EXPECT_TRUE (other.lockWithin (20));
    }

    // A lock that removes its file: the file is gone once it is released, and a second lock
    // that waited for it takes the file at the name, not the removed one.
    {
        FileLock first (file, Mode::exclusive, true);
        ASSERT_TRUE (first.tryLock());
        FileLock second (file, Mode::exclusive, true);
        std::thread waiter ([&second] { EXPECT_TRUE (second.lockWithin (10000)); });
        juce::Thread::sleep (30);
        first.release();
        waiter.join();
        ASSERT_TRUE (file.existsAsFile());
        FileLock third (file, Mode::exclusive, true);
        EXPECT_FALSE (third.tryLock()) << "the second lock holds the file now at the name";
        second.release();
        EXPECT_FALSE (file.exists());
    }

    // A folder that cannot hold the lock file excludes nobody and says so.
    FileLock nowhere (db.getFile().getChildFile ("no folder").getChildFile ("x.lock"));
    EXPECT_FALSE (nowhere.tryLock());
    EXPECT_TRUE (nowhere.isUnavailable());
}

TEST (WriteTurns, AWaitingWriterGetsInBetweenTwoTransactionsOfAPacedWriter)
{
    TempDatabase db;
    db.exec ("CREATE TABLE Log (id INTEGER PRIMARY KEY, who TEXT);");
    constexpr int rounds = 8;

    // The paced writer holds the file for a while in every transaction; the other connection
    // asks for it while it is held.
    juce::WaitableEvent holding;
    std::thread pacedWriter (
        [&]
        {
            SQLiteWritePace pace;
            for (int round = 0; round < rounds; ++round)
            {
                ASSERT_TRUE (pace.begin());
                {
                    SQLiteStatement insert (pace.current(), "INSERT INTO Log VALUES (NULL, ?);");
                    insert.bindText (1, "long " + juce::String (round));
                    insert.insert();
                }
                holding.signal();
                juce::Thread::sleep (30);
                pace.end();
            }
        });

    for (int round = 0; round < rounds; ++round)
    {
        // Without turns the paced writer runs ahead and is done long before.
        if (! holding.wait (2000))
            break;
        SQLiteTransaction transaction (SQLiteTransaction::Locking::immediate);
        {
            SQLiteStatement insert (transaction, "INSERT INTO Log VALUES (NULL, ?);");
            insert.bindText (1, "short " + juce::String (round));
            insert.insert();
        }
        EXPECT_EQ (transaction.end(), 0) << transaction.getConnection().getErrorText();
    }
    pacedWriter.join();

    // Each waiting write went in right after the transaction it waited for, before the next.
    juce::StringArray expected;
    for (int round = 0; round < rounds; ++round)
        expected.addArray ({ "long " + juce::String (round), "short " + juce::String (round) });
    EXPECT_EQ (db.column ("SELECT who FROM Log ORDER BY id"), expected);
}
