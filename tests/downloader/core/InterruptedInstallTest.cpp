// A process killed at any moment of an install: the next start must find the library rows of
// every soundbank matching its file and no file of the unpacking left behind.

#include "downloader/core/InstallStaging.h"
#include "library/archive/VXFileArchiveReader.h"
#include "library/schema/LibraryDatabaseFile.h"
#include "tests/downloader/core/DownloadRoad.h"
#include "tests/library/TempDatabase.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/support/ChildRun.h"

#include <random>
#include <thread>

namespace kestrova::test
{
namespace
{
/** A soundbank archive of the title with that many short WAV members. */
juce::MemoryBlock makeBank (const juce::String& title, int samples)
{
    juce::StringPairArray info;
    info.set ("title", title);
    info.set ("serial", "90010042");
    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
    const auto wav = sonivo::test::makeSineWav (110.0, 0.005);
    for (int i = 0; i < samples; ++i)
        tree.add ("Loops/Part" + juce::String (i / 40) + "/" + juce::String (10 + i % 90) +
                      "bse120_C_" + juce::String (i) + ".wav",
                  wav);
    return tree.toWriter ().toMemory ();
}

int countWavMembers (const juce::File& archive)
{
    const VXArchive::VXFileArchiveReader reader (archive);
    int count = 0;
    for (const auto& path : reader.entryPaths)
        count += path.endsWithIgnoreCase (".wav") ? 1 : 0;
    return count;
}

/** Counted in the library file with SQL, apart from the code under test. */
int countSoundbankRows (const juce::String& title)
{
    return (int)sonivo::test::rawScalar (LibraryDatabaseFile::getLocation (),
                                         "SELECT count(*) FROM Soundbank WHERE title='" + title +
                                             "'");
}

int countSampleRows (const juce::String& title)
{
    return (int)sonivo::test::rawScalar (
        LibraryDatabaseFile::getLocation (),
        "SELECT count(*) FROM Sample s JOIN Soundbank b ON s.soundBankId=b.id "
        "WHERE b.title='" +
            title + "'");
}

/** The download road's stand-in and HOME, with two versions of package 61/62 of the titles
    Drums and Keys (the one installed, with its files and rows, and a larger one), and no
    application running: each start is a process of its own or a new App of the test. */
class InterruptedInstall : public DownloadRoad
{
protected:
    void SetUp () override
    {
        DownloadRoad::SetUp ();
        const std::pair<long long, std::pair<int, int>> versions[] = {{61, {8, 6}}, {62, {30, 24}}};
        for (const auto& [id, sizes] : versions)
            setPackage (id, makePackage ({{"Bank/Drums.sonivo", makeBank ("Drums", sizes.first)},
                                          {"Bank/Keys.sonivo", makeBank ("Keys", sizes.second)}}));

        for (const auto& [title, samples] : {std::pair{"Drums", 8}, {"Keys", 6}})
        {
            const auto file =
                soundbankFolder.getChildFile ("Bank/" + juce::String (title) + ".sonivo");
            ASSERT_TRUE (file.getParentDirectory ().createDirectory ());
            const auto bytes = makeBank (title, samples);
            ASSERT_TRUE (file.replaceWithData (bytes.getData (), bytes.getSize ()));
            ASSERT_EQ (app->database->importSoundbank (file).status, ImportResult::imported);
        }
        app.reset ();
    }

    using Install = sonivo::test::ChildRun;

    /** Starts the install of the package in a child process; false when it did not get ready. */
    bool startInstall (Install& install, long long packageId)
    {
        const juce::StringArray arguments{KESTROVA_APP_PROBE,
                                          home.getFullPathName (),
                                          "install",
                                          server->getBaseUrl () + "/rest",
                                          caFile,
                                          juce::String (packageId)};
        return install.start (arguments, "ready\n");
    }

    /** What a start finds: files of an unpacking, or rows that are not those of their file. */
    juce::StringArray findDisagreements () const
    {
        juce::StringArray found;
        for (const auto& title : {"Drums", "Keys"})
        {
            const auto file =
                soundbankFolder.getChildFile ("Bank/" + juce::String (title) + ".sonivo");
            if (countSoundbankRows (title) != 1 ||
                countSampleRows (title) != countWavMembers (file))
                found.add (juce::String (title) + ": " + juce::String (countSoundbankRows (title)) +
                           " soundbanks, " + juce::String (countSampleRows (title)) +
                           " samples for a file of " + juce::String (countWavMembers (file)));
        }
        for (const auto& entry : juce::RangedDirectoryIterator (
                 soundbankFolder, true, juce::String (InstallStaging::workFilePrefix) + "*",
                 juce::File::findFiles))
            found.add ("left behind: " + entry.getFile ().getFileName ());
        return found;
    }
};
} // namespace

TEST_F (InterruptedInstall, AfterAKillAtAnyMomentTheNextStartImportsAgainWhatDisagreesAndCleansUp)
{
#if defined(__SANITIZE_THREAD__)
    // What a killed process leaves on disk is no question of threads, and instrumented child
    // processes take ten times as long: the suite build runs it.
    GTEST_SKIP () << "run in the suite build";
#endif
    // Kill moments are spread over the whole install, one in each of its equal slices, at a
    // random place inside the slice; the seed is fixed, so a failure replays. One more comes as
    // soon as the install journal appears, just before the package's files replace the old.
    constexpr int kills = 4;
    std::mt19937 random (20240611);
    double installMs = 0.0;
    int disagreementsFound = 0;

    for (int run = 0; run <= kills + 1; ++run)
    {
        // Each run installs the other version, so every run replaces what the last one left.
        const long long packageId = run % 2 == 0 ? 62 : 61;
        SCOPED_TRACE ("run " + juce::String (run) + ", package " + juce::String (packageId));
        Install child;
        ASSERT_TRUE (startInstall (child, packageId)) << child.output;
        const auto started = juce::Time::getMillisecondCounterHiRes ();
        if (run == 0)
        {
            // The first runs whole and tells how long an install takes.
            ASSERT_TRUE (child.readUntil ("done\n")) << child.output;
            installMs = juce::Time::getMillisecondCounterHiRes () - started;
            ASSERT_TRUE (child.process.waitForProcessToFinish (10000));
            EXPECT_EQ (countSampleRows ("Drums"), 30)
                << "the installed version is replaced and imported";
            EXPECT_EQ (findDisagreements (), juce::StringArray ());
            continue;
        }

        double delay = 0.0;
        if (run <= kills)
        {
            const auto slice = installMs / kills;
            delay =
                slice * (run - 1) + std::uniform_real_distribution<double> (0.0, slice) (random);
            juce::Thread::sleep ((int)delay);
        }
        else
        {
            while (!InstallJournal::getDefaultFile ().exists () && child.process.isRunning ())
                std::this_thread::yield ();
            ASSERT_TRUE (InstallJournal::getDefaultFile ().exists ())
                << "the install never came to its commit: " << child.output;
            delay = juce::Time::getMillisecondCounterHiRes () - started;
        }
        child.process.kill ();
        ASSERT_TRUE (child.process.waitForProcessToFinish (10000));
        disagreementsFound += findDisagreements ().isEmpty () ? 0 : 1;

        // The next start.
        {
            App app (makeTestSetup ());
            // Its imports have ended when the journal is empty; the checks below tell a miss.
            sonivo::test::pumpMessagesUntil (
                [&] { return app.importController->getInstallJournal ().getFiles ().empty (); },
                10000);
        }
        EXPECT_EQ (findDisagreements (), juce::StringArray ())
            << "killed after " << delay << " of " << installMs << " ms";
        EXPECT_FALSE (InstallJournal::getDefaultFile ().exists ());
    }
    // The kills did meet the install half done (a file of the unpacking, or rows of another
    // version than the file's), else the test proves nothing.
    EXPECT_GT (disagreementsFound, 0);

    // And whatever the kills left behind, each version installs whole again.
    for (const auto& [packageId, drumsSamples] : {std::pair {61LL, 8}, {62LL, 30}})
    {
        SCOPED_TRACE ("whole install of package " + juce::String (packageId));
        Install child;
        ASSERT_TRUE (startInstall (child, packageId)) << child.output;
        ASSERT_TRUE (child.readUntil ("done\n")) << child.output;
        ASSERT_TRUE (child.process.waitForProcessToFinish (10000));
        EXPECT_EQ (countSampleRows ("Drums"), drumsSamples);
        EXPECT_EQ (findDisagreements (), juce::StringArray ());
    }
}

TEST_F (InterruptedInstall, TheStartRemovesOnlyWhatAnUnpackingLeftAndImportsOnlyWhatTheLibraryHolds)
{
    const auto outside = folder.getChildFile ("outside");
    const struct
    {
        const char* path;
        bool removed;
    } files[] = {
        {".kestrova-unpacking-1f2e.tmp", true},
        {"Bank/.kestrova-unpacking-77aa01.tmp", true},
        {"Bank/Deep/Er/.kestrova-unpacking-0.tmp", true},
        {"notes.tmp", false},
        {"Bank/kestrova-unpacking-1.tmp", false},
        {"temp/Banks 61.sonivo.part", false},
        {"Linked/.kestrova-unpacking-2.tmp", false}, // through a link to a folder elsewhere
    };
    ASSERT_TRUE (outside.createDirectory ());
    ASSERT_TRUE (outside.createSymbolicLink (soundbankFolder.getChildFile ("Linked"), true));
    for (const auto& f : files)
        ASSERT_TRUE (soundbankFolder.getChildFile (f.path).create ());

    // Drums was installed anew and not imported: its rows are the old version's. New has no rows
    // at all (its product shows it as not imported), and Gone is gone.
    const auto drums = soundbankFolder.getChildFile ("Bank/Drums.sonivo");
    const auto newBank = makeBank ("New", 3);
    const auto newFile = soundbankFolder.getChildFile ("Bank/New.sonivo");
    ASSERT_TRUE (newFile.replaceWithData (newBank.getData (), newBank.getSize ()));
    const auto bigger = makeBank ("Drums", 12);
    ASSERT_TRUE (drums.replaceWithData (bigger.getData (), bigger.getSize ()));
    InstallJournal (InstallJournal::getDefaultFile ())
        .record ({drums, newFile, soundbankFolder.getChildFile ("Gone.sonivo")});

    {
        App app (makeTestSetup ());
        EXPECT_TRUE (sonivo::test::pumpMessagesUntil (
            [&] { return app.importController->getInstallJournal ().getFiles ().empty (); },
            10000));
    }
    for (const auto& f : files)
        EXPECT_NE (soundbankFolder.getChildFile (f.path).exists (), f.removed) << f.path;
    EXPECT_EQ (countSampleRows ("Drums"), 12);
    EXPECT_EQ (countSoundbankRows ("Drums"), 1);
    EXPECT_EQ (countSoundbankRows ("New"), 0);
    EXPECT_FALSE (InstallJournal::getDefaultFile ().exists ());

    // A journal that is no list of paths is an empty one.
    ASSERT_TRUE (
        InstallJournal::getDefaultFile ().replaceWithText ("[\"relative/path\", 5, {\"a\": 1}"));
    EXPECT_TRUE (InstallJournal (InstallJournal::getDefaultFile ()).getFiles ().empty ());
}
} // namespace kestrova::test
