// Imports that the library must not get wrong: an archive installed before the list is
// loaded, a process killed in the middle of an import, and the list read while another
// thread imports.

#include "tests/library/LibraryObjectFixture.h"
#include "tests/support/StderrCapture.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace sonivo::test
{
using ImportIntegrity = LibraryObjectFixture;

TEST_F (ImportIntegrity, AnInstalledArchiveIsRecognisedBeforeTheListIsLoaded)
{
    const auto id = import (bankB(), "rock.sonivo");
    const auto samples = scalar ("SELECT count(*) FROM Sample");

    // A second library on the file, as another plug-in instance sees it before its first reload.
    auto fresh = makeLibrary();
    std::atomic<double> progress { 0.5 };
    const auto again = fresh->addSoundbank (files.file ("rock.sonivo"), progress);
    ASSERT_TRUE (std::holds_alternative<juce::int64> (again));
    EXPECT_EQ (std::get<juce::int64> (again), id);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Soundbank"), 1);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample"), samples);

    // Moved to another folder: the stored path follows, still no import.
    TempFolder elsewhere;
    const auto moved = elsewhere.file ("rock.sonivo");
    ASSERT_TRUE (files.file ("rock.sonivo").moveFileTo (moved));
    auto other = makeLibrary();
    const auto relocated = other->addSoundbank (moved, progress);
    ASSERT_TRUE (std::holds_alternative<juce::int64> (relocated));
    EXPECT_EQ (std::get<juce::int64> (relocated), id);
    EXPECT_EQ (column ("SELECT fullPathName FROM Soundbank"), juce::StringArray (moved.getFullPathName()));
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample"), samples);

    // The library that listed it before sees the new path after its next reload.
    library->reloadSoundbankList();
    ASSERT_NE (library->findSoundbankById (id), nullptr);
    EXPECT_EQ (library->findSoundbankById (id)->getFullPathName(), moved.getFullPathName());
}

TEST_F (ImportIntegrity, AProcessKilledDuringAnImportLeavesTheSoundbankWhollyInstalledOrAbsent)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not support threads in a child of a threaded process";
#endif
    const auto poolId = scalar ("SELECT id FROM VivaroPool WHERE name='WorkingPool'");
    ASSERT_GT (poolId, 0);
    // The rows of a soundbank of the title (those of its soundbanks that the condition on the
    // Soundbank row b lets through): soundbanks, working-pool memberships, samples.
    struct Counts
    {
        juce::int64 banks, members, samples;
    };
    const auto countsOf = [this, poolId] (const juce::String& title, const juce::String& condition)
    {
        const auto quoted = "'" + title + "'";
        return Counts {
            scalar ("SELECT count(*) FROM Soundbank b WHERE b.title=" + quoted + condition),
            scalar ("SELECT count(*) FROM VivaroPoolSoundbank WHERE vivaroPoolId=" + juce::String (poolId)
                    + " AND soundBankTitle=" + quoted),
            scalar ("SELECT count(*) FROM Sample s JOIN Soundbank b ON s.soundBankId=b.id WHERE b.title="
                    + quoted + condition)
        };
    };
    const juce::String shownOnly (" AND b.id NOT IN (SELECT soundbankId FROM UnfinishedSoundbank)");
    StderrCapture quiet; // the grammar's diagnostics, of the children too

    // The import's progress is the clock: a watcher thread of the child kills it with SIGKILL
    // as soon as the progress reaches the mark, as a crash or a force-quit would. 0.95 and 1
    // fall just after the import's commit.
    const double marks[] = { 0.05, 0.15, 0.2, 0.5, 0.95, 1.0 };
    for (int i = 0; i < (int) std::size (marks); ++i)
    {
        const auto title = "Rock Drums " + juce::String (i);
        SCOPED_TRACE (title);
        const auto file = files.file ("rock" + juce::String (i) + ".sonivo");
        ASSERT_TRUE (bankB (title).writeTo (file));

        const pid_t child = fork();
        ASSERT_NE (child, -1);
        if (child == 0)
        {
            std::atomic<double> progress { 0.0 };
            const double mark = marks[i];
            std::thread watcher ([&progress, mark]
                                 {
                                     while (progress.load() < mark)
                                         std::this_thread::yield();
                                     kill (getpid(), SIGKILL);
                                 });
            library->addSoundbank (file, progress);
            watcher.join(); // the import always reaches the mark
            _exit (0);
        }

        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (waitpid (child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill (child, SIGKILL);
                waitpid (child, &status, 0);
                FAIL() << "the child did not finish";
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

        // The next connection rolls back the transaction the killed one left open. The import
        // commits in short transactions, so a kill after the first of them (a busy machine
        // lets the import run on past the mark) leaves rows behind, marked unfinished: no list
        // shows them, and the next import removes them (checked below). What is shown is whole.
        const auto counts = countsOf (title, shownOnly);
        EXPECT_LE (counts.banks, 1);
        EXPECT_EQ (counts.members, counts.banks);
        EXPECT_EQ (counts.samples, 5 * counts.banks);
        if (marks[i] >= 0.95)
        {
            EXPECT_EQ (counts.banks, 1); // past the commit
        }
    }

    // The next import takes what the killed ones left marked away: every row left is whole.
    EXPECT_GT (import (bankB ("Rock Drums after"), "after.sonivo"), 0);
    EXPECT_EQ (scalar ("SELECT count(*) FROM UnfinishedSoundbank"), 0);
    for (int i = 0; i < (int) std::size (marks); ++i)
    {
        const auto title = "Rock Drums " + juce::String (i);
        SCOPED_TRACE (title + " after the next import");
        const auto counts = countsOf (title, {});
        EXPECT_LE (counts.banks, 1);
        EXPECT_EQ (counts.members, counts.banks);
        EXPECT_EQ (counts.samples, 5 * counts.banks);
    }
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample WHERE soundBankId NOT IN (SELECT id FROM Soundbank)"), 0);
}

TEST_F (ImportIntegrity, TheSoundbankListCanBeReadWhileAnotherThreadImports)
{
    constexpr int numBanks = 4;
    for (int i = 0; i < numBanks; ++i)
        ASSERT_TRUE (bankB ("Rock Drums " + juce::String (i)).writeTo (files.file ("rock" + juce::String (i) + ".sonivo")));

    std::atomic<bool> done { false };
    std::thread importer ([this, &done]
                          {
                              for (int i = 0; i < numBanks; ++i)
                              {
                                  std::atomic<double> progress { 0.0 };
                                  library->addSoundbank (files.file ("rock" + juce::String (i) + ".sonivo"), progress);
                              }
                              done = true;
                          });

    int reads = 0;
    int mostSeen = 0;
    while (! done.load())
    {
        const auto& list = library->getSoundbanks();
        int seen = 0;
        for (auto* soundbank : list)
            seen += soundbank->getTitle().startsWith ("Rock Drums ") ? 1 : 0;
        EXPECT_EQ (seen, list.size());
        mostSeen = juce::jmax (mostSeen, seen);
        ++reads;
    }
    importer.join();

    EXPECT_GT (reads, 0);
    EXPECT_LE (mostSeen, numBanks);
    EXPECT_EQ (library->getSoundbanks().size(), numBanks);
}
} // namespace sonivo::test
