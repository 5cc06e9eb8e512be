// Two programs on one library file: the other program (a child process, library_probe) imports
// while this one edits, or both import the same archive at once.

#include "library/sqlite/SQLiteTurns.h"
#include "tests/library/LibraryObjectFixture.h"
#include "tests/support/ChildRun.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

#include <iostream>
#include <map>

namespace sonivo::test
{
namespace
{
#if defined(__SANITIZE_THREAD__)
// Instrumented processes take ten times as long: fewer samples, the same overlap.
constexpr int importedSamples = 200;
#else
// The first test takes half of this for each bank, 750 samples here, and the second writes three
// banks of the full number. A smaller value shortens the time in which the two programs can meet.
constexpr int importedSamples = 1500;
#endif

/** A soundbank of that title with that many samples of one short sine in folders of 40. */
ArchiveTree makeBank (const juce::String& title, int samples)
{
    // The banks share one serial, so the tests tell them apart by title and path.
    juce::StringPairArray info;
    info.set ("title", title);
    info.set ("serial", "90010042");
    ArchiveTree tree;
    tree.add ("Info.plist", makeInfoPlist (info));
    // The wave is rendered once and stored under each name; only the number of entries matters
    // here, not the sound.
    const auto wav = makeSineWav (110.0, 0.002);
    // Sample 95 becomes "Loops/Part2/15bse120_C_95.wav": 95 / 40 is folder 2 and 10 + 95 % 90 is
    // 15. The prefix stays within 10 to 99, so it has two digits, and the index at the end keeps
    // names distinct when the prefix repeats.
    for (int i = 0; i < samples; ++i)
        tree.add ("Loops/Part" + juce::String (i / 40) + "/" + juce::String (10 + i % 90) + "bse120_C_" + juce::String (i)
                      + ".wav",
                  wav);
    return tree;
}

/** One library_probe child. */
struct Probe : ChildRun
{
    // The argument order is program, HOME, way, start file, then the archives. HOME is this
    // process's own value. The result has to be checked before the start file is created, as the
    // tests do with ASSERT_TRUE.
    bool start (const juce::String& way, const juce::File& startFile, const juce::Array<juce::File>& archives)
    {
        juce::StringArray arguments { LIBRARY_PROBE, juce::SystemStats::getEnvironmentVariable ("HOME", {}), way,
                                      startFile.getFullPathName() };
        for (const auto& archive : archives)
            arguments.add (archive.getFullPathName());
        return ChildRun::start (arguments, "ready\n");
    }
};

class TwoPrograms : public LibraryObjectFixture
{
protected:
    // This sets only the path. The file must not exist until a test creates it after its probes
    // have started.
    TwoPrograms() { startFile = files.file ("go"); }

    // A failed write is recorded as a test failure, but the path is still returned and the test
    // goes on.
    juce::File writeBank (const juce::String& title, int samples, const juce::String& fileName)
    {
        const auto archive = files.file (fileName);
        EXPECT_TRUE (makeBank (title, samples).writeTo (archive));
        return archive;
    }

    // Only lines that begin with the given text count, so the same words further along in a
    // diagnostic line are ignored.
    static int countLines (const juce::String& output, const juce::String& start)
    {
        int n = 0;
        for (const auto& line : juce::StringArray::fromLines (output))
            n += line.startsWith (start) ? 1 : 0;
        return n;
    }

    // The signal the probes share: each gets this path as an argument, and the test creates the
    // file once they are started.
    juce::File startFile;
    StderrCapture quiet; // the sample-name grammar's diagnostics
};
} // namespace

// Each round starts two probes on the same archive, releases them together and checks that both
// report success while the file holds the bank once. The pairings cover each way against itself
// and against the other.
TEST_F (TwoPrograms, ImportingOneArchiveAtOnceLeavesOneSoundbankRow)
{
    const struct
    {
        const char* first;
        const char* second;
    } cases[] = { { "player", "player" }, { "downloader", "downloader" }, { "player", "downloader" } };

    // Large enough for the two imports to overlap.
    constexpr int samplesPerBank = importedSamples / 2;
    // The round number goes into title and file name, so the counts by title or path do not pick
    // up rows left by earlier rounds.
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " and " + c.second);
        const auto title = "Shared " + juce::String (++round);
        const auto archive = writeBank (title, samplesPerBank, "shared" + juce::String (round) + ".sonivo");
        // The previous round left this file behind. If it stayed, the first probe could begin
        // before the second was even started.
        startFile.deleteFile();

        Probe first, second;
        ASSERT_TRUE (first.start (c.first, startFile, { archive })) << first.output;
        ASSERT_TRUE (second.start (c.second, startFile, { archive })) << second.output;
        // Both probes have been started successfully by now, so creating the file releases them at
        // nearly the same moment.
        ASSERT_TRUE (startFile.create());
        ASSERT_TRUE (first.process.waitForProcessToFinish (60000));
        ASSERT_TRUE (second.process.waitForProcessToFinish (60000));
        first.readToEnd();
        second.readToEnd();
        // Both programs must report exactly one import, including the one whose rows did not end
        // up as a second soundbank.
        EXPECT_EQ (countLines (first.output, "imported "), 1) << first.output;
        EXPECT_EQ (countLines (second.output, "imported "), 1) << second.output;

        EXPECT_EQ (scalar ("SELECT count(*) FROM Soundbank WHERE fullPathName='" + archive.getFullPathName() + "'"), 1);
        EXPECT_EQ (scalar ("SELECT count(*) FROM Soundbank WHERE title='" + title + "'"), 1);
        // The count must match one import exactly. Twice the number would mean that both imports
        // kept their samples, and a smaller one that some were lost.
        EXPECT_EQ (scalar ("SELECT count(*) FROM Sample s JOIN Soundbank b ON b.id=s.soundbankId WHERE b.title='" + title + "'"),
                   samplesPerBank);
        // This and the two counts below cover the whole tables, so they also catch leftovers from
        // earlier rounds.
        EXPECT_EQ (scalar ("SELECT count(*) FROM UnfinishedSoundbank"), 0);
        // And nothing of a second import is left without its soundbank.
        EXPECT_EQ (scalar ("SELECT count(*) FROM Sample WHERE soundbankId NOT IN (SELECT id FROM Soundbank)"), 0);
        EXPECT_EQ (scalar ("SELECT count(*) FROM SoundbankFolder WHERE soundbankId NOT IN (SELECT id FROM Soundbank)"), 0);
    }
}

// Edits the library on the message thread while a child imports three banks, keeping a record of
// the expected values. It measures how long calls and message dispatch take, checks the library's
// answers after each edit, and compares the file with the record once the edit queue is empty.
TEST_F (TwoPrograms, EditsWhileTheOtherProgramImportsAreAllWrittenAndNeverWaitOnTheMessageThread)
{
    import (bankB(), "rock.sonivo");
    library->reloadSoundbankList();
    ASSERT_TRUE (library->waitForEdits (10000));
    juce::Array<juce::int64> samples;
    juce::StringArray urls;
    // Only the first space separates the two values, because a URL can contain spaces itself: "7
    // sonivo:Rock Drums/a.wav" gives 7 and the whole URL.
    for (const auto& row : column ("SELECT id || ' ' || url FROM Sample ORDER BY id"))
    {
        samples.add (row.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue());
        urls.add (row.fromFirstOccurrenceOf (" ", false, false));
    }
    // The loop below takes the step modulo this size, so the list must not be empty.
    ASSERT_GE (samples.size(), 4);
    auto* rock = library->findSoundbankByTitle ("Rock Drums");
    ASSERT_NE (rock, nullptr);

    juce::Array<juce::File> archives;
    for (int i = 1; i <= 3; ++i)
        archives.add (writeBank ("Import " + juce::String (i), importedSamples, "import" + juce::String (i) + ".sonivo"));
    Probe other;
    ASSERT_TRUE (other.start ("downloader", startFile, archives)) << other.output;
    ASSERT_TRUE (startFile.create());

    // What this program wrote last, to read back once the other program is done.
    std::map<juce::int64, int> ratings;
    std::map<juce::int64, juce::String> tags;
    std::map<juce::String, int> poolMembers; // each new pool takes the working pool's members
    // Follows whether Rock Drums is in the working pool. It must change together with each add or
    // remove below, since the expected members of new pools are taken from it.
    bool rockInWorkingPool = true;

    double longestEditCall = 0.0, longestReadCall = 0.0, longestDispatchOverrun = 0.0;
    int editsDuringImport = 0;
    // The result is dropped on purpose, so that waits during the set-up do not count in the
    // figures below.
    SQLiteTurns::takeLongestWaitMs();
    // Keeps the longest single call, not a sum, because one long block is what a user would
    // notice.
    const auto timed = [] (double& longest, const std::function<void()>& call)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        call();
        longest = juce::jmax (longest, juce::Time::getMillisecondCounterHiRes() - start);
    };

    // Each reading of the longest wait covers the time since the reading before. One is taken just
    // before and one just after the edit, so a wait is charged either to that kind of edit or to
    // the reads and messages around it.
    double ratingAndTagLockWait = 0.0, poolEditLockWait = 0.0, readAndMessageLockWait = 0.0;
    // Runs until the child exits, but for at least four steps, so each of the four kinds of edit
    // happens even if the import ends early.
    for (int step = 0; other.process.isRunning() || step < 4; ++step)
    {
        const auto stepStart = juce::Time::getMillisecondCounterHiRes();
        // Taken before the edit, so an edit that starts during the import counts even if the child
        // exits while it runs.
        const bool importing = other.process.isRunning();
        // Samples are reused in turn. With 6 samples, step 8 edits index 2 and rates it 1 + 8 % 5
        // = 4; ratings stay within 1 to 5.
        const auto index = step % samples.size();
        const auto id = samples[index];

        // An edit every 50 ms: a rating, tags, a new pool, the working pool's members.
        readAndMessageLockWait = juce::jmax (readAndMessageLockWait, SQLiteTurns::takeLongestWaitMs());
        timed (longestEditCall,
               [&]
               {
                   switch (step % 4)
                   {
                       case 0:
                           ratings[id] = 1 + step % 5;
                           library->setSampleRating ({ id }, ratings[id], { urls[index] });
                           break;
                       case 1:
                           tags[id] = "take" + juce::String (step);
                           library->setSampleTags ({ id }, tags[id], { urls[index] });
                           break;
                       case 2:
                           // Step 2 creates a pool while Rock Drums is a member, so 1 is expected.
                           // Step 3 removes it, so the pool of step 6 expects 0, and step 7 adds
                           // it again.
                           poolMembers["Pool " + juce::String (step)] = rockInWorkingPool ? 1 : 0;
                           EXPECT_TRUE (library->createVivaroPool ("Pool " + juce::String (step), false));
                           break;
                       default:
                           if (rockInWorkingPool)
                               library->removeFromCurrentVivaroPool (rock);
                           else
                               library->addToCurrentVivaroPool (rock);
                           rockInWorkingPool = ! rockInWorkingPool;
                           break;
                   }
               });
        // A pool edit may read the pool list (after the file took the last one) and so wait for
        // the other program's commit; ratings and tags never touch the file on this thread.
        (step % 4 < 2 ? ratingAndTagLockWait : poolEditLockWait) =
            juce::jmax (step % 4 < 2 ? ratingAndTagLockWait : poolEditLockWait, SQLiteTurns::takeLongestWaitMs());

        // And what the browser reads back at once.
        timed (longestReadCall,
               [&]
               {
                   // Only samples this test has already edited have an expected value. The answer
                   // must be the new one at once, without waiting for the edit queue.
                   if (ratings.count (id) != 0)
                   {
                       EXPECT_EQ (library->getSampleRating (id), ratings[id]);
                   }
                   if (tags.count (id) != 0)
                   {
                       EXPECT_EQ (library->getSampleTags (id), tags[id]);
                   }
                   // The record holds only the pools created here, so the expected list does not
                   // include the working pool, although that has a row in the same table.
                   EXPECT_EQ (library->getVivaroPools().size(), (int) poolMembers.size());
               });
        editsDuringImport += importing ? 1 : 0;

        // Fills the step up to 50 ms: after 12 ms of calls, messages are dispatched for 38 ms. A
        // step that took 50 ms or longer goes straight on to the next.
        const auto remaining = 50 - (int) (juce::Time::getMillisecondCounterHiRes() - stepStart);
        if (remaining > 0)
        {
            const auto pumpStart = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (remaining);
            // Time beyond the requested period means that a message handler held the thread, which
            // timing the direct calls alone would not show.
            longestDispatchOverrun = juce::jmax (longestDispatchOverrun,
                                                 juce::Time::getMillisecondCounterHiRes() - pumpStart - remaining);
        }
    }
    // Collects the waits from the last step's reads and dispatch, which no later pass of the loop
    // picks up.
    readAndMessageLockWait = juce::jmax (readAndMessageLockWait, SQLiteTurns::takeLongestWaitMs());
    other.readToEnd();
    EXPECT_EQ (countLines (other.output, "imported "), 3) << other.output;
    EXPECT_GE (editsDuringImport, 3) << "the edits met the import, else this proves nothing";

    const auto longest = juce::jmax (longestEditCall, longestReadCall, longestDispatchOverrun);
    std::cout << "longest message-thread wait: " << longest << " ms (edit calls " << longestEditCall << ", reads "
              << longestReadCall << ", message dispatch overrun " << longestDispatchOverrun
              << "); longest wait for the other program's lock: ratings and tags " << ratingAndTagLockWait
              << " ms, pool edits " << poolEditLockWait << " ms, reads and messages " << readAndMessageLockWait << " ms, over "
              << editsDuringImport << " edits during the import" << std::endl;
    // Rounded up, so that a wait of 0.2 ms is recorded as 1 and not as 0.
    RecordProperty ("longestMessageThreadWaitMs", (int) std::ceil (longest));

    // Ratings and tags never waited for the other program: they only hand over to the edit queue.
    EXPECT_EQ (ratingAndTagLockWait, 0.0);

    // Every write is in the file.
    ASSERT_TRUE (library->waitForEdits (60000));
    // The map keeps only the last rating of each sample, so an older edit written after a newer
    // one would fail here.
    for (const auto& [sample, rating] : ratings)
        EXPECT_EQ (scalar ("SELECT rating FROM Sample WHERE id=" + juce::String (sample)), rating) << sample;
    // The comparison is with the whole column, so a tag left over from an earlier edit of the same
    // sample fails as well.
    for (const auto& [sample, tag] : tags)
        EXPECT_EQ (column ("SELECT tag FROM SampleTag WHERE sampleId=" + juce::String (sample)), juce::StringArray (tag))
            << sample;
    for (const auto& [pool, members] : poolMembers)
    {
        EXPECT_EQ (scalar ("SELECT count(*) FROM VivaroPool WHERE name='" + pool + "'"), 1) << pool;
        EXPECT_EQ (scalar ("SELECT count(*) FROM VivaroPoolSoundbank s JOIN VivaroPool p ON p.id=s.vivaroPoolId"
                           " WHERE p.name='" + pool + "'"),
                   members)
            << pool;
    }
    EXPECT_EQ (scalar ("SELECT count(*) FROM VivaroPoolSoundbank s JOIN VivaroPool p ON p.id=s.vivaroPoolId"
                       " WHERE p.name='WorkingPool' AND s.soundBankTitle='Rock Drums'"),
               rockInWorkingPool ? 1 : 0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ (scalar ("SELECT count(*) FROM Sample s JOIN Soundbank b ON b.id=s.soundbankId WHERE b.title='Import "
                           + juce::String (i) + "'"),
                   importedSamples);
}
} // namespace sonivo::test
