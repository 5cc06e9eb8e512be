/*
 * Checks how the sample cache is trimmed, cleaned and moved, using real files in the fixture's
 * folder. The tests write cache files of known size and age, set the limits and the reported free
 * space, call the housekeeping steps themselves and compare which numbered files are left. The
 * fixture's queued jobs run before the folder is inspected after a pass. A setting changed through
 * its value reaches its listener on the message thread, so tests that depend on that pump messages
 * first.
 */
#include "EngineTestSupport.h"

#include "engine/samples/HousekeepingThread.h"
#include "engine/samples/RawSampleFile.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using namespace sonivo::test;

namespace
{
/** The size of each cache file of addFiles: two blocks of 8 + 2 * 63 * 4 bytes. */
constexpr int fileSize = 1024;

// Dividing by 2^30 is exact in a double, so a limit such as 3071 bytes, one below three files,
// keeps its last byte on the way through the setting.
constexpr double bytesToGb (double bytes)
{
    return bytes / 1073741824.0;
}

/** A pool with cache files of known sizes (a 2-channel sample of n frames takes 16 + 16n bytes) whose modification times are one minute apart, oldest first. */
class HousekeepingTest : public ::testing::Test
{
protected:
    // The callback reads freeSpace each time it is called, so a test can change the reported space
    // after the pool has been built.
    HousekeepingTest() : fixture ([this] (const juce::File&) { return freeSpace; }) {}

    juce::File addCacheFile (int number, int frames, juce::Time modified)
    {
        // Tests delete the whole folder between their cases, so it has to be made again before a
        // file is written.
        fixture.folder.createDirectory();
        const auto file = fixture.pool->getCacheFile (numberedKey (number));
        auto buffer = makeBuffer (2, frames, [] (int, int i) { return (float) i; });
        EXPECT_TRUE (RawSampleFile::write (file, *buffer, *buffer));
        // Set after the write, because writing stamps the file with the current time and would
        // make every file equally young.
        file.setLastModificationTime (modified);
        return file;
    }

    /** Files 1..count of fileSize bytes each, file 1 the oldest. */
    std::vector<juce::File> addFiles (int count)
    {
        std::vector<juce::File> files;
        // Starting two hours back puts files 1 to 5 between 119 and 115 minutes in the past, so a
        // file touched during the test is younger than all of them.
        const auto start = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);
        for (int i = 1; i <= count; ++i)
            files.push_back (addCacheFile (i, 63, start + juce::RelativeTime::minutes (i)));
        return files;
    }

    // Gives the 1-based numbers of the files still on disk, so a result reads like "3 4 5" when
    // files 1 and 2 are gone.
    juce::StringArray remainingNumbers (const std::vector<juce::File>& files) const
    {
        juce::StringArray numbers;
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].existsAsFile())
                numbers.add (juce::String (i + 1));
        return numbers;
    }

    HousekeepingThread& housekeeping() { return fixture.pool->getHousekeepingThread(); }

    // Declared before fixture so that it is initialized first and destroyed last: the callback
    // held by the fixture refers to it. The start value of 2^50 bytes keeps the free-space rule
    // quiet in tests about size.
    std::optional<std::uint64_t> freeSpace = std::uint64_t (1) << 50;
    PoolFixture fixture;
};
} // namespace

TEST_F (HousekeepingTest, OldestFilesGoUntilTheCacheFitsItsLimits)
{
    struct Case
    {
        const char* what;
        double maxBytes;
        double minFreeBytes;
        std::optional<std::uint64_t> free;
        const char* remaining;
    };
    // Five files make 5120 bytes. A limit of 3072 is met exactly by three files, but 3071 costs a
    // third one and leaves 2048. With 7952 bytes free and a floor of 10000, two files of 1024
    // bytes close the gap exactly. The reported space stays at 7952 throughout, so the pass has to
    // add up the bytes it frees. Under both rules the size asks for one file and the floor for
    // two, and the larger demand wins.
    const Case cases[] = {
        { "within both limits", 5 * fileSize, 1000, std::uint64_t (1) << 40, "1 2 3 4 5" },
        { "size over the limit", 3 * fileSize, 1000, std::uint64_t (1) << 40, "3 4 5" },
        { "size limit between two totals", 3 * fileSize - 1, 1000, std::uint64_t (1) << 40, "4 5" },
        { "free space below its floor", 1e12, 10000, 10000 - 2 * fileSize, "3 4 5" },
        { "both rules", 4 * fileSize, 10000, 10000 - 2 * fileSize, "3 4 5" },
        { "free space unreadable: its rule is skipped", 4 * fileSize, 1e12, std::nullopt, "2 3 4 5" },
        { "a limit of 0 empties the cache", 0, 0, std::uint64_t (1) << 40, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto files = addFiles (5);
        fixture.maxSizeGb.value.set (bytesToGb (c.maxBytes));
        fixture.minAvailableGb.value.set (bytesToGb (c.minFreeBytes));
        freeSpace = c.free;
        housekeeping().runPass();
        // Checked only after the queued jobs, so the result holds whether a pass deletes at once
        // or hands the deletion on.
        fixture.runQueuedJobs();
        EXPECT_EQ (remainingNumbers (files).joinIntoString (" "), c.remaining);
        fixture.folder.deleteRecursively();
    }
}

// After the lookup the order by age is 2, 3, 4, 1. Four files make 4096 bytes against a limit of
// 2048, so files 2 and 3 go.
TEST_F (HousekeepingTest, AFileTouchedByACacheHitCountsAsYoung)
{
    const auto files = addFiles (4);
    ASSERT_NE (fixture.pool->lookup (numberedKey (1)), nullptr); // touches the oldest file
    fixture.maxSizeGb.value.set (bytesToGb (2 * fileSize));
    housekeeping().runPass();
    fixture.runQueuedJobs();
    EXPECT_EQ (remainingNumbers (files).joinIntoString (" "), "1 4");
}

TEST_F (HousekeepingTest, OnlyTheCachesOwnFilesDirectlyInTheFolderAreCounted)
{
    const auto files = addFiles (2);
    const auto foreign = { fixture.folder.getChildFile ("notes.rawsample"),
                           fixture.folder.getChildFile (numberedKey (7).toUpperCase() + ".rawsample"),
                           fixture.folder.getChildFile (numberedKey (8) + ".rawsample.partial"),
                           fixture.folder.getChildFile ("sub").getChildFile (numberedKey (9) + ".rawsample") };
    for (const auto& file : foreign)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::String::repeatedString ("x", 5000));
    }
    fixture.maxSizeGb.value.set (bytesToGb (2 * fileSize)); // the foreign files would push it over
    // The pass returns how many files it removes. The two real files make 2048 bytes and just meet
    // the limit; counting even one foreign file of 5000 bytes would cost a cache file.
    EXPECT_EQ (housekeeping().runPass(), 0);
    fixture.maxSizeGb.value.set (0.0);
    EXPECT_EQ (housekeeping().runPass(), 2);
    fixture.runQueuedJobs();
    EXPECT_TRUE (remainingNumbers (files).isEmpty());
    for (const auto& file : foreign)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();
}

TEST_F (HousekeepingTest, PassesRunOnTheFirstTickEveryThreeHundredTicksAndAfterAChange)
{
    std::vector<int> passTicks;
    for (int tick = 0; tick < 700; ++tick)
    {
        if (tick == 10)
        {
            // A change made on the message thread reaches the thread's listener there.
            fixture.maxSizeGb.value.set (2.0);
            pumpMessagesFor (50);
        }
        // Calls the listener directly, so this request needs no message pump and takes effect on
        // the same tick.
        if (tick == 450)
            housekeeping().parameterChanged (fixture.minAvailableGb.def);
        if (housekeeping().tick())
            passTicks.push_back (tick);
    }
    // The requested passes do not advance the rhythm: counted ticks 0, 300 and 600 are the
    // 1st, 302nd and 602nd tick.
    EXPECT_EQ (passTicks, (std::vector<int> { 0, 10, 301, 450, 602 }));
}

// Only two forms of name go: a bare lower-case key, and a key followed by ".rawsample.partial".
// All files hold the same text, so the name alone decides; a key one character short or with a
// dash in it stays.
TEST_F (HousekeepingTest, LegacyFilesAndUnfinishedWritesAreDeletedAtStart)
{
    fixture.folder.createDirectory();
    struct Case
    {
        juce::String name;
        bool deleted;
    };
    const Case cases[] = {
        { numberedKey (1), true },
        { numberedKey (2).toUpperCase(), false },
        { numberedKey (3) + ".wav", false },
        { numberedKey (4) + ".rawsample", false },
        { numberedKey (7) + ".rawsample.partial", true },
        { "notes.rawsample.partial", false },
        { numberedKey (5).dropLastCharacters (1), false },
        { numberedKey (6).replaceSection (32, 1, "0").replaceSection (10, 1, "-"), false },
    };
    for (const auto& c : cases)
        fixture.folder.getChildFile (c.name).replaceWithText ("old");
    housekeeping().removeLegacyFiles();
    for (const auto& c : cases)
        EXPECT_EQ (fixture.folder.getChildFile (c.name).exists(), ! c.deleted) << c.name;
}

// The old folder goes only when nothing but cache files was in it; a foreign file keeps both
// itself and the folder.
TEST_F (HousekeepingTest, MovingTheCacheClearsTheOldFolderAndRemovesItOnceEmpty)
{
    struct Case
    {
        const char* what;
        bool foreignFile;
    };
    for (const Case c : { Case { "only cache files", false }, Case { "a file of the user's too", true } })
    {
        SCOPED_TRACE (c.what);
        const auto files = addFiles (2);
        const auto foreign = fixture.folder.getChildFile ("keep me.txt");
        if (c.foreignFile)
            foreign.replaceWithText ("mine");
        const auto newFolder = fixture.root.getChildFile (juce::String ("Moved ") + (c.foreignFile ? "2" : "1"));
        fixture.directory.value.set (newFolder.getFullPathName());
        pumpMessagesFor (50);

        EXPECT_EQ (fixture.pool->getCacheFolder(), newFolder);
        EXPECT_TRUE (remainingNumbers (files).isEmpty());
        EXPECT_EQ (fixture.folder.exists(), c.foreignFile);
        EXPECT_EQ (foreign.existsAsFile(), c.foreignFile);

        // Moves the cache back so that the next round starts from fixture.folder again, then
        // clears what the foreign file kept alive.
        fixture.directory.value.set (fixture.folder.getFullPathName());
        pumpMessagesFor (50);
        fixture.folder.deleteRecursively();
    }
}

TEST (HousekeepingThreadRun, ReadsTheFreeSpaceOfTheCacheVolumeAndStopsWithThePool)
{
    PoolFixture fixture ({}, true);
    EXPECT_EQ (fixture.pool->getHousekeepingThread().getThreadName(), "HousekeepingThread");
    const auto freeSpace = HousekeepingThread::readFreeSpace (fixture.root);
    ASSERT_TRUE (freeSpace.has_value());
    EXPECT_GT (*freeSpace, 0u);
    // A missing folder gives no value rather than 0: a pass skips its free-space rule without a
    // value, while 0 would look like a full volume.
    EXPECT_FALSE (HousekeepingThread::readFreeSpace (fixture.root.getChildFile ("missing")).has_value());
}
