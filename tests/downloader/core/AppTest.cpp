/*
 * Starts the whole application object in a fresh home and judges it by its log, settings, library
 * and listener calls. Import results arrive through the message loop, so these tests pump messages
 * before they look at them. The end line of the log appears once the App is destroyed, which is
 * why several tests keep it in an inner scope or reset it early. Giving up root rights and dying
 * of an unhandled exception would spoil the test process, so those cases run the probe program as
 * a child and check its exit code, output and log.
 */
#include "downloader/core/App.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/support/MessagePump.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// The program compiles its sources in combined units; these helpers share names with those of the
// settings and import tests, so they live in a namespace of their own.
namespace kestrova::test::app_tests
{
namespace
{
// Returns -1 when stat fails, a value no permission set can equal, so a missing file fails the
// comparison.
int permissionsOf (const juce::File& file)
{
    struct stat info {};
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    // The mask drops the file type bits, so a private directory compares as plain 0700.
    return (int) (info.st_mode & 0777);
}

// Imports an archive without an App, so that a later start finds its row in the library.
// ASSERT_TRUE leaves only this helper on failure; the calling test goes on.
void installRows (const juce::File& file)
{
    // The runner calls the job directly, so setting up the schema needs no progress window.
    SonivoLibraryDatabase library ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    std::atomic<double> progress { 0.0 };
    ASSERT_TRUE (SonivoSoundbankProvider::loadFromArchive (file, progress).wasSuccessful());
}

// The three vectors grow together: the same index in files, results and stillImporting belongs to
// one callback.
struct ImportRecorder : public ImportController::Listener
{
    explicit ImportRecorder (ImportController& c) : controller (c) {}

    void soundbankImported (juce::File file, ImportResult result) override
    {
        files.push_back (file);
        results.push_back (result);
        // Asked inside the callback, because the order is what matters: the archive must have left
        // the set before listeners are told.
        stillImporting.push_back (controller.isImporting (file));
    }

    // Used only during a callback, so a recorder may outlive the controller once it no longer
    // receives calls, as in the quitting test.
    ImportController& controller;
    std::vector<juce::File> files;
    std::vector<ImportResult> results;
    std::vector<bool> stillImporting;
};
} // namespace

using Application = FreshHome;

TEST_F (Application, AFirstStartMakesItsFoldersAndLogsWhatItOpened)
{
    {
        App app (makeTestSetup());
        ASSERT_TRUE (app.databaseWritable);
        ASSERT_NE (app.database, nullptr);

        const auto defaultFolder = appDataFolder().getChildFile ("soundbanks");
        EXPECT_TRUE (defaultFolder.isDirectory());
        // The folder must be open to its owner alone.
        EXPECT_EQ (permissionsOf (appDataFolder()), 0700);
        EXPECT_EQ (app.soundbankFolder, defaultFolder);
        // The default is also written to the settings, so the next start finds it as a stored
        // folder.
        EXPECT_EQ (app.settings->userSettings->getValue (SettingsKeys::soundbankFolder), defaultFolder.getFullPathName());
        EXPECT_TRUE (databaseFile().existsAsFile());

        // The facade writes into the same log.
        app.api->logout ([] {});
        // Called by hand so that its log line can be checked while the App still exists; the end
        // line follows only after the scope closes.
        app.shutdown();

        // The lines must follow one another without a gap. The new library is empty, so no
        // soundbank stands between the heading and the folder line.
        const juce::StringArray expected {
            "KestrovaDownloader 1.0.8+c5e018d",
            "[SoundbankDatabase] Soundbanks in database:",
            "[SoundbankFolderController] Using soundbank folder " + defaultFolder.getFullPathName().quoted(),
            "[Api] Logged out.",
            "[App] shutdown",
        };
        const auto messages = logMessages();
        const auto first = messages.indexOf (expected[0]);
        // The start block precedes the version line, so the comparison starts from where that line
        // is found. Stopping at -1 avoids indexing from a negative position.
        ASSERT_GE (first, 0) << readLog();
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ (messages[first + i], expected[i]);
        sonivo::test::pumpMessagesFor (20);
    }
    EXPECT_EQ (logMessages().strings.getLast(), "***** end of log *****");

    // "soundbanks" is made again at every start.
    appDataFolder().getChildFile ("soundbanks").deleteRecursively();
    // A second start in the same home, now with its settings and library already there but the
    // default folder deleted.
    App again (makeTestSetup());
    EXPECT_TRUE (appDataFolder().getChildFile ("soundbanks").isDirectory());
}

TEST_F (Application, TheStartLogListsSoundbanksAndMarksMissingArchives)
{
    const auto banks = home.getChildFile ("banks");
    banks.createDirectory();
    const auto present = banks.getChildFile ("present.sonivo");
    const auto gone = banks.getChildFile ("gone.sonivo");
    const auto folder = banks.getChildFile ("folder.sonivo");
    writeSoundbank (present, "Alpha Loops");
    writeSoundbank (gone, "Beta Loops");
    writeSoundbank (folder, "Gamma Loops");
    installRows (present);
    installRows (gone);
    installRows (folder);
    gone.deleteFile();
    // A directory takes the place of the archive: the path still exists, yet the log must report
    // it as not available because it is no file.
    folder.deleteFile();
    folder.createDirectory();

    // A title from an archive cannot forge a line of the log.
    const auto forged = banks.getChildFile ("forged.sonivo");
    // The title holds a line break followed by text that looks like a genuine log line; the
    // expected entry below shows the break as a visible \n.
    writeSoundbank (forged, "Forged\n12:00:00.000 [App] shutdown");
    installRows (forged);

    const auto stored = home.getChildFile ("My Soundbanks");
    {
        // This App serves only to store the folder setting; the one started below reads it back.
        App app (makeTestSetup());
        app.settings->userSettings->setValue (SettingsKeys::soundbankFolder, stored.getFullPathName());
    }
    // Removes the first start's lines, so that the search for the heading finds the second start's
    // list.
    logFile().deleteFile();

    App app (makeTestSetup());
    const auto messages = logMessages();
    const auto header = messages.indexOf ("[SoundbankDatabase] Soundbanks in database:");
    ASSERT_GE (header, 0) << readLog();
    // The order goes by title and not by import: "Forged" was imported last but stands before
    // "Gamma Loops".
    EXPECT_EQ (messages[header + 1], "[SoundbankDatabase] \"Alpha Loops\" (" + present.getFullPathName() + ")");
    EXPECT_EQ (messages[header + 2], "[SoundbankDatabase] \"Beta Loops\" (" + gone.getFullPathName() + ") [not available]");
    EXPECT_EQ (messages[header + 3], "[SoundbankDatabase] \"Forged\\n12:00:00.000 [App] shutdown\" (" + forged.getFullPathName() + ")");
    EXPECT_EQ (messages[header + 4], "[SoundbankDatabase] \"Gamma Loops\" (" + folder.getFullPathName() + ") [not available]");
    // The stored folder is used as it is, even before it exists.
    EXPECT_EQ (messages[header + 5], "[SoundbankFolderController] Using soundbank folder " + stored.getFullPathName().quoted());
    EXPECT_EQ (app.soundbankFolder, stored);

    // Switching to the current folder again logs and notifies nothing.
    struct FolderListener : SoundbankFolderController::Listener
    {
        void soundbankFolderChanged() override { ++changes; }
        int changes = 0;
    } listener;
    app.soundbankFolderController->addListener (&listener);
    // The folder equals the current one, so the listener's count must stay 0; the different folder
    // below raises it to 1.
    app.soundbankFolderController->setSoundbankFolder (stored);
    EXPECT_EQ (listener.changes, 0);
    const auto other = home.getChildFile ("Other");
    app.soundbankFolderController->setSoundbankFolder (other);
    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (app.settings->userSettings->getValue (SettingsKeys::soundbankFolder), other.getFullPathName());
    EXPECT_EQ (logMessages().strings.getLast(), "[SoundbankFolderController] Using soundbank folder " + other.getFullPathName().quoted());
    // The listener is destroyed before the App, which must not keep a pointer to it.
    app.soundbankFolderController->removeListener (&listener);
}

TEST_F (Application, ImportListenersHearEachRequestAfterTheArchiveLeftTheSet)
{
    App app (makeTestSetup());
    const auto good = app.soundbankFolder.getChildFile ("good.sonivo");
    const auto bad = app.soundbankFolder.getChildFile ("bad.sonivo");
    writeSoundbank (good, "Good Bank");
    ASSERT_TRUE (bad.replaceWithText ("not an archive"));

    ImportRecorder recorder (*app.importController);
    app.importController->addListener (&recorder);
    app.importController->addListener (&recorder); // held once

    // The same archive is requested twice on purpose: both requests report a result, but the
    // library ends up with one row.
    app.importController->importSoundbankIntoDatabase (good);
    app.importController->importSoundbankIntoDatabase (good);
    app.importController->importSoundbankIntoDatabase (bad);
    // The set is filled by the request itself, before any message has been pumped.
    EXPECT_TRUE (app.importController->isImporting (good));
    EXPECT_TRUE (app.importController->isImporting (bad));

    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return recorder.results.size() >= 3; }, 20000));
    // The wait ends at the third result, so a little more pumping gives a surplus callback, such
    // as one from the double registration, time to show up.
    sonivo::test::pumpMessagesFor (50);
    ASSERT_EQ (recorder.results.size(), 3u);
    EXPECT_EQ (recorder.files, (std::vector<juce::File> { good, good, bad }));
    // False for the first request of the good archive too, although a second one for the same file
    // was made.
    EXPECT_EQ (recorder.stillImporting, (std::vector<bool> { false, false, false }));
    EXPECT_EQ (recorder.results[0].status, ImportResult::imported);
    EXPECT_EQ (recorder.results[0].soundbankTitle, "Good Bank");
    EXPECT_EQ (recorder.results[1].status, ImportResult::imported);
    EXPECT_EQ (recorder.results[2].status, ImportResult::archiveUnusable);
    EXPECT_FALSE (app.importController->isImporting (good));

    ASSERT_EQ (app.database->getSoundbanks()->size(), 1u);
    EXPECT_EQ (app.database->getSoundbanks()->front().fullPathName, good.getFullPathName());
    app.importController->removeListener (&recorder);
}

TEST_F (Application, QuittingDuringAnImportWaitsForItAndDropsItsResult)
{
    // Set by the loader and polled by the waiting test, possibly from different threads, hence
    // atomic.
    std::atomic<bool> loading { false };
    auto setup = makeTestSetup();
    setup.archiveLoader = [&loading] (const juce::File& archive, std::atomic<double>& progress,
                                      const SoundbankImportOptions& options)
    {
        loading = true;
        // Keeps the import busy long enough for the App to be destroyed in the middle of it.
        juce::Thread::sleep (300);
        return SonivoSoundbankProvider::loadFromArchive (archive, progress, options);
    };

    // Declared outside the scope because the log and library are checked for these paths after the
    // App is gone.
    juce::File archive;
    juce::File queued;
    {
        auto app = std::make_unique<App> (std::move (setup));
        archive = app->soundbankFolder.getChildFile ("slow.sonivo");
        queued = app->soundbankFolder.getChildFile ("queued.sonivo");
        writeSoundbank (archive, "Slow Bank");
        writeSoundbank (queued, "Queued Bank");

        ImportRecorder recorder (*app->importController);
        app->importController->addListener (&recorder);
        app->importController->importSoundbankIntoDatabase (archive);
        app->importController->importSoundbankIntoDatabase (queued);
        // Without this wait the App could quit before the first import had begun, and the test
        // would no longer cover a running one.
        ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return loading.load(); }, 10000));

        // The controller goes away with the App, so the listener is detached while there is still
        // something to detach it from.
        app->importController->removeListener (&recorder);
        app.reset();
        // The posted result finds no controller any more.
        sonivo::test::pumpMessagesFor (50);
        EXPECT_TRUE (recorder.results.empty());
    }

    // The running import finished before the library closed; the queued one never started.
    const auto messages = logMessages();
    const auto imported = messages.indexOf ("[SoundbankDatabase] Imported soundbank " + archive.getFullPathName().quoted());
    EXPECT_GE (imported, 0) << readLog();
    // -1 means the line that marks the start of an import was never written for the queued
    // archive.
    EXPECT_EQ (messages.indexOf ("[SoundbankDatabase] Importing soundbank " + queued.getFullPathName().quoted()), -1);
    EXPECT_EQ (messages.strings.getLast(), "***** end of log *****");
    // Reads the library afresh, independently of the destroyed App: the finished import is stored
    // and the queued one left no row.
    EXPECT_EQ (listLibraryTitles(), juce::StringArray { "Slow Bank (" + archive.getFullPathName() + ")" });
}

TEST_F (Application, ANewLibraryFileIsSetUpUnderTheUpdatingDatabaseWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the tests run under Xvfb)";
#if defined(__SANITIZE_THREAD__)
    // The framework's progress window hands its value to the progress bar as a plain double.
    GTEST_SKIP() << "the framework's progress window races on its progress value";
#endif

    // The schema update runs the window's modal loop, in which this timer keeps looking.
    struct WindowWatch : juce::Timer
    {
        void timerCallback() override
        {
            // Names are collected rather than windows, since the progress window is gone by the
            // time the result is checked.
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i))
                    seen.addIfNotAlreadyThere (window->getName());
        }
        juce::StringArray seen;
    };

    // The order matters: both passes share one home, so the first creates the library file and the
    // second finds it up to date and needs no window.
    for (const bool newFile : { true, false })
    {
        SCOPED_TRACE (newFile ? "new file" : "current file");
        WindowWatch watch;
        watch.startTimer (5);
        auto setup = makeTestSetup();
        // Replaces the windowless runner that makeTestSetup installs.
        setup.schemaUpdateRunner = LibrarySchema::runInProgressWindow;
        App app (std::move (setup));
        watch.stopTimer();
        EXPECT_EQ (watch.seen.contains ("Updating Database"), newFile);
        EXPECT_NE (app.database, nullptr);
        EXPECT_TRUE (databaseFile().existsAsFile());
    }
}

namespace
{
/** Runs the probe program and returns its exit code; its standard output goes to output. */
int runProbe (const juce::File& probeHome, const juce::String& mode, juce::String& output)
{
    juce::ChildProcess child;
    if (! child.start (juce::StringArray { KESTROVA_APP_PROBE, probeHome.getFullPathName(), mode },
                       juce::ChildProcess::wantStdOut))
        return -1;
    // The output is read to its end before waiting; a child that filled the pipe while nobody read
    // it would never finish.
    output = child.readAllProcessOutput();
    child.waitForProcessToFinish (30000);
    return (int) child.getExitCode();
}

/** A HOME outside the test's own (which only its owner may enter) that the probe can use
    after giving up root rights. */
class ProbeHome
{
public:
    ProbeHome()
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string and
        // afterwards holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-probe-XXXXXX").string();
        if (mkdtemp (pattern.data()) != nullptr)
        {
            // Stays an empty File if no folder could be made, which a test can detect with
            // isDirectory.
            folder = juce::File (pattern);
            // mkdtemp gives the folder mode 0700, which would shut out the probe once it runs as
            // another user.
            chmod (pattern.c_str(), 0777);
        }
    }

    ~ProbeHome()
    {
        // A test may leave a read-only folder behind, and entries cannot be deleted from one
        // without root rights.
        chmodTree (folder);
        folder.deleteRecursively();
    }

    juce::File folder;

private:
    static void chmodTree (const juce::File& root)
    {
        // Directories are enough, because deleting a file needs write permission on its folder and
        // not on the file.
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findDirectories))
            chmod (entry.getFile().getFullPathName().toRawUTF8(), 0777);
    }
};

// Unlike logMessages, this keeps the time prefix, so callers cut off the 13 characters themselves.
juce::StringArray linesOf (const juce::File& log)
{
    juce::StringArray lines;
    lines.addTokens (log.loadFileAsString(), "\r\n", {});
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

TEST (ApplicationProcess, AReadOnlyDatabaseFolderOpensNothingAndSaysWhy)
{
    ProbeHome probeHome;
    ASSERT_TRUE (probeHome.folder.isDirectory());
    const auto databaseFolder = probeHome.folder.getChildFile ("Documents/SonivoPlayer");
    ASSERT_TRUE (databaseFolder.createDirectory());
    // Mode 0555 allows listing and entering but no new files. Root ignores such bits, which is why
    // the probe runs in its unprivileged mode.
    ASSERT_EQ (chmod (databaseFolder.getFullPathName().toRawUTF8(), 0555), 0);

    juce::String output;
    // Exit code 0 shows that the App started and closed normally although it opened no library; 3
    // would mean that root rights could not be dropped.
    ASSERT_EQ (runProbe (probeHome.folder, "unprivileged", output), 0) << output;
    EXPECT_EQ (output.trim(), "writable=0 database=none folder=");

    const auto databaseFile = databaseFolder.getChildFile ("SonivoV3Library.db");
    EXPECT_FALSE (databaseFile.exists());
    const auto appData = probeHome.folder.getChildFile (".config/KestrovaDownloader");
    // Joined with LF so that the check below can require the path to end right at a line break.
    const auto log = linesOf (appData.getChildFile ("logs/Kestrova Downloader.log")).joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("[App] Database file is not writable: " + databaseFile.getFullPathName() + "\n")) << log;
    EXPECT_FALSE (log.contains ("[SoundbankDatabase]"));
    EXPECT_FALSE (log.contains ("[SoundbankFolderController]"));
    EXPECT_TRUE (log.endsWith ("***** end of log *****"));
    EXPECT_TRUE (appData.getChildFile ("soundbanks").isDirectory());
}

TEST (ApplicationProcess, AnUnhandledExceptionIsLoggedAndEndsTheProcessAtOnce)
{
    const struct
    {
        const char* mode;
        const char* line;
    } cases[] = {
        { "exception", "UNHANDLED EXCEPTION: disk on fire [St13runtime_error] (in \"AppProbe.cpp\", line 42)" },
        { "unknown", "UNHANDLED EXCEPTION: unknown (in \"Unknown.cpp\", line 7)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // A new home per case, so the log holds just this run.
        ProbeHome probeHome;
        juce::String output;
        // runProbe also returns -1 when the child cannot start; the log checks below rule that
        // out.
        EXPECT_NE (runProbe (probeHome.folder, c.mode, output), 0);
        EXPECT_EQ (output, ""); // nothing after the report ran

        const auto lines = linesOf (probeHome.folder.getChildFile (".config/KestrovaDownloader/logs/Kestrova Downloader.log"));
        ASSERT_FALSE (lines.isEmpty());
        // The report must be the very last line, so the usual end line was not written after it.
        EXPECT_TRUE (lines.strings.getLast().substring (13) == c.line) << lines.strings.getLast();
    }
}
} // namespace kestrova::test::app_tests
