/*
 * Tests the move of the soundbank folder: the check of a chosen folder, the confirmation text, and
 * the job that moves files, updates library rows and removes the emptied folder. The fixture
 * starts an App over a fresh home; a test requests a move, answers the question kept by the
 * window, pumps messages until the recorder has a finished event, and then compares disk, library,
 * settings and log. The settings mark holds the target of an unfinished move and, on a
 * product-list update, leads to the offer to resume. Tests replace fileMover to force failures and
 * stops at chosen files.
 */
#include "downloader/core/AppDataFolder.h"
#include "downloader/core/VolumeIdentity.h"
#include "library/sqlite/SQLiteConnection.h"
#include "tests/downloader/core/MoveFixture.h"
#include "tests/support/MessagePump.h"

#include <sqlite3.h>

#include <atomic>

using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace kestrova::test
{
// Parses the settings file again instead of asking the live settings object, so a test sees what a
// new start would find. The wellFormed result is dropped; callers get the value alone.
juce::String readSettingOnDisk (const App& app, const juce::String& key)
{
    bool wellFormed = false;
    return readSettingsFile (app.settings->getFile (), wellFormed)[key];
}

// Library rows are listed as a title followed by the path in parentheses. For "Drums
// (/h/Drums.sonivo)" everything after the first " (" is taken and the closing parenthesis dropped,
// giving "/h/Drums.sonivo". The first matching row wins, a title without a row gives an empty
// string, and a title must not itself contain " (".
juce::String libraryPathOf (const juce::String& title)
{
    // The " (" belongs to the compared prefix so that "Drum" does not match the row of "Drums".
    for (const auto& row : listLibraryTitles ())
        if (row.startsWith (title + " ("))
            return row.fromFirstOccurrenceOf (" (", false, false).dropLastCharacters (1);
    return {};
}

namespace
{
// The setting holds the full target path while a move is unfinished and reads as empty once the
// move has ended well or the resume was declined.
const juce::String markKey ("partiallyMovedSoundbankFolderTarget");

/** The application over a fresh HOME with its soundbank folder "Old Banks", a window side that
    keeps questions and a recorder of the folder controller's events. */
class SoundbankMove : public FreshHome
{
protected:
    // The old folder must exist before startApp points the controller at it, and the log capture
    // is installed last, over the logger of the running app.
    void SetUp () override
    {
        FreshHome::SetUp ();
        oldFolder = home.getChildFile ("Old Banks");
        ASSERT_TRUE (oldFolder.createDirectory ());
        startApp ();
        logger = std::make_unique<CapturingLogger> ();
    }

    void startApp ()
    {
        app = std::make_unique<App> (makeTestSetup ());
        auto ui = std::make_unique<QuestionWindow> ();
        // The raw pointer is taken before ownership passes to the app. It is valid until the app
        // is reset, and each start gives a new window with no questions.
        window = ui.get ();
        app->userInterface = std::move (ui);
        // The folder is set before the recorder listens, so this first setting cannot count as a
        // folderChanged event; one test expects exactly one such event from a whole move.
        app->soundbankFolderController->setSoundbankFolder (oldFolder);
        app->soundbankFolderController->addListener (&recorder);
    }

    /** Ends the application and starts it again over the same HOME and folder. */
    void restartApp ()
    {
        // The capture goes first: it hands the log back to the logger of the application.
        logger.reset ();
        // The recorder belongs to the fixture and outlives the app, so it has to be removed from
        // the old controller. Its events stay, and counts therefore run on across restarts.
        app->soundbankFolderController->removeListener (&recorder);
        app.reset ();
        // Messages the old app left in the queue are delivered here, before a new app exists.
        pumpMessagesFor (20);
        startApp ();
        logger = std::make_unique<CapturingLogger> ();
    }

    // Takes things down in the same order as restartApp: listener, capture, app, leftover
    // messages. The base fixture's own clean-up comes after the app is gone.
    void TearDown () override
    {
        app->soundbankFolderController->removeListener (&recorder);
        logger.reset ();
        app.reset ();
        pumpMessagesFor (20);
        FreshHome::TearDown ();
    }

    // Gives tests the two things the controller's public side is not used for here: replacing
    // fileMover and calling productsUpdated directly. The reference belongs to the current app, so
    // a replaced mover does not survive restartApp.
    SoundbankFolderController::Impl& folders ()
    {
        return app->soundbankFolderController->getImpl ();
    }

    /** Writes an archive below the old folder and imports it into the library. */
    juce::File addArchive (const juce::String& relativePath, const juce::String& title)
    {
        const auto file = oldFolder.getChildFile (relativePath);
        file.getParentDirectory ().createDirectory ();
        writeSoundbank (file, title);
        // EXPECT is used because the function returns a value; the ASSERT macros return without
        // one and compile only in void functions.
        EXPECT_EQ (app->database->importSoundbank (file).status, ImportResult::imported);
        return file;
    }

    static void writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory ().createDirectory ();
        // A failed ASSERT in a helper leaves only the helper; the calling test is marked as failed
        // but runs on.
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // Counts finished events of any outcome, successes and failures alike, since the recorder was
    // attached. A test waiting for its second move must therefore pass 2. It gives up with false
    // after 20 seconds.
    bool waitForFinished (int count = 1)
    {
        return pumpMessagesUntil ([&] { return recorder.count ("finished") >= count; }, 20000);
    }

    /** Requests the move, expects the question and answers it. */
    void moveAnswering (const juce::File& target, bool yes)
    {
        // The question is expected as soon as moveSoundbanks returns, so nothing is pumped here.
        // Comparing with the earlier number lets the helper be used several times in one test, and
        // the ASSERT keeps back() from being read when no question came.
        const auto asked = window->questions.size ();
        app->soundbankFolderController->moveSoundbanks (target);
        ASSERT_EQ (window->questions.size (), asked + 1);
        EXPECT_EQ (window->questions.back ().title, "Move soundbanks");
        window->questions.back ().answer (yes);
    }

    /** Resumes an unfinished move to the target: the mark, a product-list update, yes. */
    void resumeMoveTo (const juce::File& target)
    {
        // The mark has to be stored before the update, as the update is what reads it. Unlike a
        // requested move, the offer arrives through the message queue and has to be waited for.
        storePartiallyMovedSoundbankFolderTarget (*app->settings, target);
        const auto asked = window->questions.size ();
        folders ().productsUpdated ();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window->questions.size () == asked + 1; }));
        window->questions.back ().answer (true);
    }

    // Matches whole lines only and gives -1 when the line was not logged.
    int logIndex (const juce::String& line) const { return logger->getLines ().indexOf (line); }

    std::unique_ptr<App> app;
    QuestionWindow* window = nullptr;
    MoveRecorder recorder;
    std::unique_ptr<CapturingLogger> logger;
    juce::File oldFolder;
};

// The application-data folder and places inside it are refused, with its soundbanks folder as the
// exception. Elsewhere a target may be missing, empty, hold hidden entries only, or hold a single
// entry that leads to the current folder. The check is a static function, so no move is started
// here.
TEST_F (SoundbankMove, TheCheckOfAChosenFolder)
{
    const auto appData = getAppDataFolder ();
    const auto notEmpty =
        juce::String ("Could not move soundbanks!\nThe selected folder is not empty.");

    const auto emptyFolder = home.getChildFile ("empty");
    emptyFolder.createDirectory ();
    const auto hiddenOnly = home.getChildFile ("hidden only");
    writeText (hiddenOnly.getChildFile (".hidden"), "x");
    const auto oneFile = home.getChildFile ("one file");
    writeText (oneFile.getChildFile ("notes.txt"), "x");
    // The current folder's grandparent, holding only the folder that leads to it.
    const auto current = home.getChildFile ("outer/inner/current");
    current.createDirectory ();
    // The current folder is excused only when it is the sole entry; the file beside it makes this
    // target count as not empty.
    const auto twoEntries = home.getChildFile ("two");
    twoEntries.getChildFile ("current").createDirectory ();
    writeText (twoEntries.getChildFile ("other.txt"), "x");

    const struct
    {
        const char* name;
        juce::File chosen;
        juce::File current;
        juce::String expectedError; // empty: ok
    } cases[] = {
        {"the application-data folder", appData, oldFolder, "Invalid soundbank folder"},
        {"its logs folder", appData.getChildFile ("logs"), oldFolder, "Invalid soundbank folder"},
        {"deeper inside it", appData.getChildFile ("images/x"), oldFolder,
         "Invalid soundbank folder"},
        {"its soundbanks folder", appData.getChildFile ("soundbanks"), oldFolder, {}},
        {"a missing folder", home.getChildFile ("missing/deeper"), oldFolder, {}},
        {"an empty folder", emptyFolder, oldFolder, {}},
        {"hidden entries only", hiddenOnly, oldFolder, {}},
        {"one entry, the current folder inside it", home.getChildFile ("outer"), current, {}},
        {"one entry, the current folder elsewhere", oneFile, oldFolder, notEmpty},
        {"two entries, the current folder among them", twoEntries,
         twoEntries.getChildFile ("current"), notEmpty},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = MoveSoundbanksJob::checkTargetFolder (c.current, c.chosen);
        // Success is turned into an empty string, so one comparison covers both the outcome and
        // the message.
        EXPECT_EQ (result.failed () ? result.getErrorMessage () : juce::String (), c.expectedError);
    }
}

// The text is always opening and closing, with the download notice between them when downloads
// run, and the space warning when the target is on another volume and has less free space than the
// soundbanks need.
TEST (MoveConfirmationText, IsBuiltPieceByPiece)
{
    const juce::File target ("/media/Big Disk/Banks");
    const juce::String opening = "All downloaded soundbanks will be moved to\n\"/media/Big "
                                 "Disk/Banks\".\nThis may take some time.";
    const juce::String paused =
        "\n\nCurrent downloads will be paused.\nYou can resume them afterwards.";
    const juce::String closing = "\n\nAre you sure you want to move all soundbanks?";
    const auto warning = [] (const char* free, const char* total)
    {
        return juce::String ("\n\nThe disk containing the new soundbank folder only has ") + free +
               " free space available.\nAll soundbanks take up " + total +
               " in total.\nMoving them to the new location may fail.";
    };
    // The 64-bit type matters: 7 * gb is 7516192768, which does not fit into 32 bits.
    constexpr juce::int64 kb = 1024, mb = kb * 1024, gb = mb * 1024;

    // The first case has 1 free byte for 5 GB and still expects no warning, because free space
    // counts only on another volume. Room equal to the total, 3 MB for 3 MB, is enough. The units
    // change at powers of 1024: 1023 stays in bytes, 1536 becomes 1.5 KB, and mb - 1 is still
    // shown in KB, rounded up to 1024.0. In the last case 7 GB and a third is shown as 7.3 GB.
    const struct
    {
        const char* name;
        bool downloads, otherVolume;
        juce::int64 total, free;
        juce::String expected;
    } cases[] = {
        {"same volume, idle", false, false, 5 * gb, 1, opening + closing},
        {"downloads running", true, false, 0, 0, opening + paused + closing},
        {"other volume with room", false, true, 2 * mb, 3 * mb, opening + closing},
        {"other volume, exactly enough", false, true, 3 * mb, 3 * mb, opening + closing},
        {"1 byte free", false, true, 2, 1, opening + warning ("1 byte", "2 bytes") + closing},
        {"bytes below 1024", false, true, 1023, 0,
         opening + warning ("0 bytes", "1023 bytes") + closing},
        {"kilobytes", false, true, 1536, kb, opening + warning ("1.0 KB", "1.5 KB") + closing},
        {"megabytes", false, true, 5 * mb / 2, mb - 1,
         opening + warning ("1024.0 KB", "2.5 MB") + closing},
        {"gigabytes, downloads running", true, true, 7 * gb + gb / 3, gb + gb / 2,
         opening + paused + warning ("1.5 GB", "7.3 GB") + closing},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The facts are filled by hand, so sizes and volumes can be tested that the machine
        // running the test does not have.
        MoveConfirmationFacts facts;
        facts.target = target;
        facts.downloadsRunning = c.downloads;
        facts.otherVolume = c.otherVolume;
        facts.totalBytes = c.total;
        facts.freeBytes = c.free;
        EXPECT_EQ (makeMoveConfirmationText (facts), c.expected);
    }
}

TEST_F (SoundbankMove, AMoveTakesEverySoundbankFileAlongAndTheRowsFollow)
{
    addArchive ("Drums.sonivo", "Drums");
    addArchive ("Sub/Deeper/Keys.sonivo", "Keys");
    // A soundbank without a library row has to move too. Its row update finds nothing and is
    // logged as an error, but unlike an update the database refuses it does not fail the move.
    writeSoundbank (oldFolder.getChildFile ("Orphan.sonivo"), "Orphan"); // no row
    writeText (oldFolder.getChildFile ("temp/Pads.sonivo.part"), "partial bytes");
    writeText (oldFolder.getChildFile ("temp/Pads.sonivo.size"), "1000");
    // The extension is compared with case, so this file counts as the user's and stays behind
    // together with notes.txt.
    writeText (oldFolder.getChildFile ("Capitals.SONIVO"), "not ours");
    writeText (oldFolder.getChildFile ("notes.txt"), "the user's");

    juce::String markWhenStarted;
    // The mark is read while the started event is being handled, since by the finished event it
    // has been cleared again.
    recorder.onStarted = [&] { markWhenStarted = readSettingOnDisk (*app, markKey); };
    const auto target = home.getChildFile ("New Banks");
    moveAnswering (target, true);
    ASSERT_TRUE (waitForFinished ());

    EXPECT_EQ (markWhenStarted, target.getFullPathName ())
        << "the mark is on disk before the job runs";
    EXPECT_EQ (recorder.last (), "finished ok");
    EXPECT_EQ (readSettingOnDisk (*app, markKey), "");
    // The new folder must be taken over twice, in the running app and in the stored user settings;
    // otherwise a later start would go back to the old one.
    EXPECT_EQ (app->soundbankFolder, target);
    EXPECT_EQ (app->settings->userSettings->getValue (SettingsKeys::soundbankFolder),
               target.getFullPathName ());

    for (const auto* moved : {"Drums.sonivo", "Sub/Deeper/Keys.sonivo", "Orphan.sonivo",
                              "temp/Pads.sonivo.part", "temp/Pads.sonivo.size"})
    {
        SCOPED_TRACE (moved);
        EXPECT_TRUE (target.getChildFile (moved).existsAsFile ());
        EXPECT_FALSE (oldFolder.getChildFile (moved).exists ());
    }
    for (const auto* kept : {"Capitals.SONIVO", "notes.txt"})
    {
        SCOPED_TRACE (kept);
        EXPECT_TRUE (oldFolder.getChildFile (kept).existsAsFile ());
        EXPECT_FALSE (target.getChildFile (kept).exists ());
    }
    EXPECT_EQ (libraryPathOf ("Drums"), target.getChildFile ("Drums.sonivo").getFullPathName ());
    EXPECT_EQ (libraryPathOf ("Keys"),
               target.getChildFile ("Sub/Deeper/Keys.sonivo").getFullPathName ());

    // The queue is cleared before the job begins; the orphan is logged and the move goes on.
    const auto cleared = logIndex ("[DownloadController] clearing download queue");
    const auto began = logIndex ("[MoveSoundbanksJob] Beginning moving soundbanks from " +
                                 oldFolder.getFullPathName ().quoted () + " to " +
                                 target.getFullPathName ().quoted ());
    // This check comes first because a missing line has index -1, and the comparison below would
    // then pass for any logged beginning.
    ASSERT_GE (cleared, 0);
    EXPECT_GT (began, cleared);
    EXPECT_EQ (
        logger->count (
            "[MoveSoundbanksJob] Error updating soundbank location in Sonivo library database"),
        1);
    EXPECT_EQ (logger->count ("[MoveSoundbanksJob] Moved " +
                              oldFolder.getChildFile ("temp/Pads.sonivo.part").getFullPathName ()),
               1);
    // The two files left behind keep the old folder from being deleted. That is logged as an
    // error, yet the move still counts as finished ok.
    EXPECT_EQ (logger->count ("[MoveSoundbanksJob] Error deleting old soundbank folder " +
                              oldFolder.getFullPathName ().quoted () +
                              ". It might contain files that are not known to the Downloader."),
               1);
    EXPECT_TRUE (oldFolder.isDirectory ()) << "the user's files keep the old folder";

    // Five files move and five values arrive. Starting at 0 and staying below 1 fits a value told
    // ahead of each file, not after it.
    ASSERT_EQ (recorder.progressValues.size (), 5u);
    EXPECT_EQ (recorder.progressValues.front (), 0.0f);
    for (auto p : recorder.progressValues)
        EXPECT_LT (p, 1.0f);
    EXPECT_EQ (recorder.count ("started"), 1);
    EXPECT_EQ (recorder.count ("folderChanged"), 1);
}

TEST_F (SoundbankMove, AnOldFolderOfEmptyFoldersAndFinderFilesGoes)
{
    addArchive ("A/Drums.sonivo", "Drums");
    writeText (oldFolder.getChildFile (".DS_Store"), "finder");
    // This leaves A with a sub-folder holding a Finder file after Drums has gone, so the clean-up
    // has to work through nested folders and not just look at the top level.
    writeText (oldFolder.getChildFile ("A/B/.DS_Store"), "finder");
    oldFolder.getChildFile ("Empty/Emptier").createDirectory ();

    const auto target = home.getChildFile ("New Banks");
    moveAnswering (target, true);
    ASSERT_TRUE (waitForFinished ());

    EXPECT_EQ (recorder.last (), "finished ok");
    EXPECT_FALSE (oldFolder.exists ());
    EXPECT_TRUE (target.getChildFile ("A/Drums.sonivo").existsAsFile ());
    // The success line is expected once, from the controller and not from the job.
    EXPECT_EQ (logger->count ("[SoundbankFolderController] Successfully moved soundbanks."), 1);
}

TEST_F (SoundbankMove, ALinkedFolderBringsInNothingFromElsewhere)
{
    addArchive ("Drums.sonivo", "Drums");
    const auto elsewhere = home.getChildFile ("Elsewhere");
    writeText (elsewhere.getChildFile ("Other.sonivo"), "another program's");
    // The object is what the link points to and the argument is the link to create; false means an
    // existing file is not replaced. A search that followed the link would find Other.sonivo and
    // move it out of a folder the app does not own.
    ASSERT_TRUE (elsewhere.createSymbolicLink (oldFolder.getChildFile ("Linked"), false));

    const auto target = home.getChildFile ("New Banks");
    moveAnswering (target, true);
    ASSERT_TRUE (waitForFinished ());

    EXPECT_EQ (recorder.last (), "finished ok");
    EXPECT_TRUE (target.getChildFile ("Drums.sonivo").existsAsFile ());
    EXPECT_TRUE (elsewhere.getChildFile ("Other.sonivo").existsAsFile ());
    EXPECT_FALSE (target.getChildFile ("Linked").exists ());
    // A link is neither an empty folder nor a Finder file, so it counts as content and the old
    // folder stays, while the move itself still succeeds.
    EXPECT_TRUE (oldFolder.getChildFile ("Linked").isSymbolicLink ())
        << "the link keeps the old folder";
}

TEST (DeleteFolderIfEmpty, OnlyEmptyFoldersAndFinderFilesGo)
{
    // JUCE only picks an unused name here and creates nothing; each case builds its own tree below
    // that name.
    const auto root = juce::File::createTempFile ("tree");
    // What decides is whether any real file is left, not the name of a folder. An empty .Trashes
    // goes, one with a photo two levels down stays, and a folder that is merely called .DS_Store
    // is kept for the file inside it.
    const struct
    {
        const char* name;
        std::vector<const char*> files;
        std::vector<const char*> folders;
        bool gone;
    } cases[] = {
        {"empty folders and .DS_Store files",
         {".DS_Store", "a/.DS_Store", "a/b/.DS_Store"},
         {"a/b/c", "d"},
         true},
        {"a user's file in .Trashes", {".Trashes/501/photo.jpg"}, {"a"}, false},
        {"an empty .Trashes", {".Trashes/.DS_Store"}, {".Trashes/501"}, true},
        {"a file deep down", {"a/b/c/notes.txt", ".DS_Store"}, {"d"}, false},
        {"a folder named .DS_Store with a file in it", {".DS_Store/keep.txt"}, {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the case before left, as a tree that was rightly kept would otherwise spoil
        // the next one. Creating the children brings the root back.
        root.deleteRecursively ();
        for (const auto* folder : c.folders)
            ASSERT_TRUE (root.getChildFile (folder).createDirectory ());
        for (const auto* file : c.files)
        {
            root.getChildFile (file).getParentDirectory ().createDirectory ();
            ASSERT_TRUE (root.getChildFile (file).replaceWithText ("x"));
        }

        EXPECT_EQ (MoveSoundbanksJob::deleteFolderIfEmpty (root), c.gone);
        // The returned value has to agree with the disk: true means the root itself is gone, false
        // that it is still there.
        EXPECT_EQ (root.exists (), !c.gone);
        // Whatever is not Finder clutter survives.
        for (const auto* file : c.files)
        {
            // Only the last part of the path is compared, so ".DS_Store/keep.txt" gives "keep.txt"
            // and is checked. Finder files are left out because they may disappear even from a
            // tree that is kept.
            if (juce::String (file).fromLastOccurrenceOf ("/", false, false) != ".DS_Store")
            {
                EXPECT_TRUE (root.getChildFile (file).existsAsFile ()) << file;
            }
        }
    }
    root.deleteRecursively ();
}

TEST_F (SoundbankMove, RefusalsAndTheMoveFromAFolderThatIsGone)
{
    addArchive ("Drums.sonivo", "Drums");

    // The current folder again: refused without a log line.
    const auto linesBefore = logger->getLines ().size ();
    // Refusals are reported before the call returns, so the recorder can be read without pumping
    // messages.
    app->soundbankFolderController->moveSoundbanks (oldFolder);
    EXPECT_EQ (recorder.last (), "finished The selected folder is the same as the current "
                                 "soundbank folder,\nso there is nothing to do.");
    EXPECT_EQ (logger->getLines ().size (), linesBefore);

    // A folder that cannot take them: refused and logged.
    const auto full = home.getChildFile ("Full");
    writeText (full.getChildFile ("notes.txt"), "x");
    app->soundbankFolderController->moveSoundbanks (full);
    EXPECT_EQ (recorder.last (),
               "finished Could not move soundbanks!\nThe selected folder is not empty.");
    EXPECT_EQ (logger->count ("[SoundbankFolderController] Cannot move soundbanks: Could not move "
                              "soundbanks!\nThe selected folder is not empty."),
               1);

    // No: nothing moves, nothing is marked or told.
    const auto target = home.getChildFile ("New Banks");
    const auto eventsBefore = recorder.events.size ();
    moveAnswering (target, false);
    // Gives a job that was started by mistake time to show itself; without the wait the unchanged
    // event count would prove little.
    pumpMessagesFor (50);
    EXPECT_EQ (recorder.events.size (), eventsBefore);
    EXPECT_TRUE (oldFolder.getChildFile ("Drums.sonivo").existsAsFile ());
    EXPECT_EQ (readSettingOnDisk (*app, markKey), "");
    EXPECT_TRUE (window->questions.size () == 1);

    // The current folder gone from disk: a switch at once, without a question or a job.
    ASSERT_TRUE (oldFolder.deleteRecursively ());
    // With no old folder there is nothing to copy, so the controller only changes its setting. It
    // still reports finished ok, but no started event, and the question count stays at the 1 from
    // the declined move.
    app->soundbankFolderController->moveSoundbanks (target);
    EXPECT_EQ (recorder.last (), "finished ok");
    EXPECT_EQ (recorder.count ("started"), 0);
    EXPECT_EQ (window->questions.size (), 1u);
    EXPECT_EQ (app->soundbankFolder, target);
    EXPECT_FALSE (target.exists ()) << "nothing is created";
}

TEST_F (SoundbankMove, IntoASubFolderTheTargetIsLeftAloneAndARetryNestsNothing)
{
    addArchive ("Drums.sonivo", "Drums");
    addArchive ("Sub/Keys.sonivo", "Keys");
    const auto target = oldFolder.getChildFile ("Moved");
    // An earlier, cut-short run already moved this one.
    writeText (target.getChildFile ("Pads.sonivo"), "moved before");

    // A move requested in the ordinary way would be refused here, because the target already holds
    // a file. The resume has to accept a target that is partly filled.
    resumeMoveTo (target);
    ASSERT_TRUE (waitForFinished ());

    EXPECT_EQ (recorder.last (), "finished ok");
    EXPECT_TRUE (target.getChildFile ("Drums.sonivo").existsAsFile ());
    EXPECT_TRUE (target.getChildFile ("Sub/Keys.sonivo").existsAsFile ());
    EXPECT_TRUE (target.getChildFile ("Pads.sonivo").existsAsFile ());
    EXPECT_FALSE (target.getChildFile ("Moved").exists ())
        << "files already moved are not moved again";
    EXPECT_FALSE (oldFolder.getChildFile ("Sub").exists ()) << "emptied sub-folders go";
    EXPECT_TRUE (oldFolder.isDirectory ()) << "it holds the target";
    EXPECT_EQ (libraryPathOf ("Keys"), target.getChildFile ("Sub/Keys.sonivo").getFullPathName ());
    // The old folder remains because the target is in it, which is expected; so the error line
    // that the user's own files cause in another test must be absent.
    for (const auto& line : logger->getLines ())
        EXPECT_FALSE (line.contains ("Error deleting old soundbank folder"));
}

TEST_F (SoundbankMove, RowsLeftAtAMovedFilesOldPlaceAreRepaired)
{
    // The process ended between a file's move and its row's update.
    const auto drums = addArchive ("Sub/Drums.sonivo", "Drums");
    const auto target = home.getChildFile ("New Banks");
    ASSERT_TRUE (target.getChildFile ("Sub").createDirectory ());
    // The file is moved behind the app's back, which leaves the library row with the old path,
    // just as if the process had ended at that point.
    ASSERT_TRUE (drums.moveFileTo (target.getChildFile ("Sub/Drums.sonivo")));
    // This archive is still in the old folder, so the same run has both a file to move and a row
    // to repair.
    addArchive ("Keys.sonivo", "Keys");

    resumeMoveTo (target);
    ASSERT_TRUE (waitForFinished ());

    EXPECT_EQ (recorder.last (), "finished ok");
    // No file is left in the old folder to lead the job to this row. It is repaired from the file
    // at the target, with the relative path Sub/Drums.sonivo kept.
    EXPECT_EQ (libraryPathOf ("Drums"),
               target.getChildFile ("Sub/Drums.sonivo").getFullPathName ());
    EXPECT_EQ (libraryPathOf ("Keys"), target.getChildFile ("Keys.sonivo").getFullPathName ());
}

TEST_F (SoundbankMove, AFailedRowUpdateFailsTheMoveAndTheNextRunRepairsIt)
{
    addArchive ("Drums.sonivo", "Drums");
    const auto target = home.getChildFile ("New Banks");

    {
        // Another connection holds a read transaction: the row's update cannot commit.
        struct ShortTimeout
        {
            // With 200 ms the blocked update gives up soon, well within the wait for the finished
            // event. The destructor puts the default back even when an ASSERT leaves the test
            // early, so later tests are not affected.
            ShortTimeout () { SQLiteConnection::setBusyTimeoutMs (200); }
            ~ShortTimeout ()
            {
                SQLiteConnection::setBusyTimeoutMs (SQLiteConnection::defaultBusyTimeoutMs);
            }
        } shortTimeout;
        sqlite3* reader = nullptr;
        ASSERT_EQ (sqlite3_open (databaseFile ().getFullPathName ().toRawUTF8 (), &reader),
                   SQLITE_OK);
        // BEGIN alone takes no lock in SQLite; the SELECT takes the read lock, and the open
        // transaction holds it until the COMMIT below.
        ASSERT_EQ (sqlite3_exec (reader, "BEGIN; SELECT count(*) FROM Soundbank;", nullptr, nullptr,
                                 nullptr),
                   SQLITE_OK);

        moveAnswering (target, true);
        // The result is kept and asserted only after the reader is closed, so that a timeout does
        // not leave the lock and the connection behind.
        const bool finished = waitForFinished ();
        sqlite3_exec (reader, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close (reader);
        ASSERT_TRUE (finished);
    }

    EXPECT_EQ (recorder.last (),
               "finished Error updating soundbank location in Sonivo library database");
    // The state is now split: the file is at the target, while its row and the app's folder still
    // name the old place. The mark is what lets a later run find out.
    EXPECT_EQ (readSettingOnDisk (*app, markKey), target.getFullPathName ())
        << "kept for the next run";
    EXPECT_EQ (app->soundbankFolder, oldFolder);
    EXPECT_TRUE (target.getChildFile ("Drums.sonivo").existsAsFile ());
    EXPECT_EQ (libraryPathOf ("Drums"), oldFolder.getChildFile ("Drums.sonivo").getFullPathName ());

    // The same app may offer the resume here, as it has not yet asked that question since its
    // start; the first of the two questions was the ordinary confirmation. Drums is already over,
    // so this run only has its row left to correct.
    folders ().productsUpdated ();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->questions.size () == 2; }));
    window->questions.back ().answer (true);
    ASSERT_TRUE (waitForFinished (2));

    EXPECT_EQ (recorder.last (), "finished ok");
    EXPECT_EQ (libraryPathOf ("Drums"), target.getChildFile ("Drums.sonivo").getFullPathName ());
    EXPECT_EQ (readSettingOnDisk (*app, markKey), "");
    EXPECT_FALSE (oldFolder.exists ());
}

TEST_F (SoundbankMove, TheStreamCopyTakesOverWhenTheFrameworksMoveFails)
{
    const auto drums = addArchive ("Drums.sonivo", "Drums");
    // The sizes cover the edges of a copy in blocks: no data at all, exactly one full block, and
    // two full blocks followed by a short one of 1234 bytes.
    const juce::int64 sizes[] = {0, MoveSoundbanksJob::copyBlockSize,
                                 2 * MoveSoundbanksJob::copyBlockSize + 1234};
    juce::Array<juce::MemoryBlock> contents;
    // A fixed seed gives the same bytes on every run, so a failed comparison can be repeated.
    juce::Random random (36);
    for (auto size : sizes)
    {
        juce::MemoryBlock block ((size_t)size);
        random.fillBitsRandomly (block.getData (), block.getSize ());
        contents.add (block);
        const auto work = oldFolder.getChildFile ("work" + juce::String (size) + ".sonivo.part");
        // JUCE's replaceWithData deletes the file when given no bytes, so the empty file is
        // created and then left as it is.
        ASSERT_TRUE (work.create ().wasOk () &&
                     (size == 0 || work.replaceWithData (block.getData (), block.getSize ())));
    }
    juce::MemoryBlock drumsBytes;
    ASSERT_TRUE (drums.loadFileAsData (drumsBytes));

    // Refusing every file sends all of them through the job's own copy, the soundbank as well as
    // the work files.
    folders ().fileMover = [] (const juce::File&, const juce::File&) { return false; };
    const auto target = home.getChildFile ("New Banks");
    moveAnswering (target, true);
    ASSERT_TRUE (waitForFinished ());

    EXPECT_EQ (recorder.last (), "finished ok");
    for (int i = 0; i < (int)std::size (sizes); ++i)
    {
        SCOPED_TRACE (sizes[i]);
        juce::MemoryBlock copied;
        ASSERT_TRUE (target.getChildFile ("work" + juce::String (sizes[i]) + ".sonivo.part")
                         .loadFileAsData (copied));
        // Comparing the bytes and not just the sizes also catches blocks that are repeated,
        // swapped or written to the wrong place.
        EXPECT_EQ (copied, contents[i]);
    }
    juce::MemoryBlock movedDrums;
    ASSERT_TRUE (target.getChildFile ("Drums.sonivo").loadFileAsData (movedDrums));
    EXPECT_EQ (movedDrums, drumsBytes);
    EXPECT_EQ (libraryPathOf ("Drums"), target.getChildFile ("Drums.sonivo").getFullPathName ());
    // The old folder can only go when the copy has also removed each source file afterwards.
    EXPECT_FALSE (oldFolder.exists ());
}

TEST_F (SoundbankMove, AStopDuringTheStreamCopyLeavesTheFileAndItsRow)
{
    const auto drums = addArchive ("Drums.sonivo", "Drums");
    // The framework's move fails, and the pool is asked to stop as the job's own copy begins.
    folders ().fileMover = [] (const juce::File&, const juce::File&)
    {
        // The mover runs inside the job, so the current pool job is the move itself. The stop is
        // pending before the first block is copied, which makes the result independent of timing.
        juce::ThreadPoolJob::getCurrentThreadPoolJob ()->signalJobShouldExit ();
        return false;
    };
    const auto target = home.getChildFile ("New Banks");
    moveAnswering (target, true);
    ASSERT_TRUE (waitForFinished ());

    EXPECT_EQ (recorder.last (), "finished Cancelled moving soundbanks");
    EXPECT_EQ (
        logger->count (
            "[SoundbankFolderController] Error move soundbanks: Cancelled moving soundbanks"),
        1);
    // The source and its row are untouched until a copy is complete, so a stop loses nothing and
    // the library still points to an existing file.
    EXPECT_TRUE (drums.existsAsFile ());
    EXPECT_EQ (libraryPathOf ("Drums"), drums.getFullPathName ());
    EXPECT_EQ (logger->count ("[MoveSoundbanksJob] Moved " + drums.getFullPathName ()), 0);
    // A stop keeps the mark even though no file went over, whereas a failure with everything still
    // in place clears it.
    EXPECT_EQ (readSettingOnDisk (*app, markKey), target.getFullPathName ());
    EXPECT_EQ (app->soundbankFolder, oldFolder);

    // The mark makes every product-list update ask; No clears it and later updates ask no more.
    folders ().productsUpdated ();
    EXPECT_EQ (
        logger->count (
            "[SoundbankFolderController] Soundbanks were moved only partially in last app run."),
        1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->questions.size () == 2; }));
    EXPECT_EQ (window->questions.back ().title, "Move soundbanks");
    EXPECT_EQ (window->questions.back ().text,
               "The app was interrupted while moving soundbanks.\nSome soundbanks haven't been "
               "moved to the new location at\n" +
                   target.getFullPathName ().quoted () +
                   "\n\nDo you want to continue moving soundbanks?");
    // No gives up the resume for good: the mark is gone from disk as soon as the answer returns,
    // and the soundbank stays where it is.
    window->questions.back ().answer (false);
    EXPECT_EQ (readSettingOnDisk (*app, markKey), "");
    folders ().productsUpdated ();
    pumpMessagesFor (50);
    EXPECT_EQ (window->questions.size (), 2u);
    EXPECT_TRUE (drums.existsAsFile ());
}

TEST_F (SoundbankMove, AnUnfinishedMoveIsOfferedOnceAStartAndFinishedByYes)
{
    addArchive ("Drums.sonivo", "Drums");
    addArchive ("Sub/Keys.sonivo", "Keys");
    writeText (oldFolder.getChildFile ("temp/Pads.sonivo.part"), "partial");
    const auto target = home.getChildFile ("New Banks");
    storePartiallyMovedSoundbankFolderTarget (*app->settings, target);

    // Every login and every sort brings a product list: only the first one asks.
    folders ().productsUpdated ();
    folders ().productsUpdated ();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->questions.size () == 1; }));
    // The first question ends the wait above at once; this time is for a second one that the other
    // update might have queued.
    pumpMessagesFor (50);
    ASSERT_EQ (window->questions.size (), 1u);
    window->questions[0].answer (true);
    ASSERT_TRUE (waitForFinished ());
    // Another update after the finished move must stay silent, because the mark has been cleared
    // by then.
    folders ().productsUpdated ();
    pumpMessagesFor (50);

    EXPECT_EQ (window->questions.size (), 1u);
    EXPECT_EQ (recorder.count ("finished ok"), 1);
    EXPECT_EQ (recorder.count ("started"), 1);
    for (const auto* moved : {"Drums.sonivo", "Sub/Keys.sonivo", "temp/Pads.sonivo.part"})
        EXPECT_TRUE (target.getChildFile (moved).existsAsFile ()) << moved;
    EXPECT_FALSE (oldFolder.exists ());
    EXPECT_EQ (libraryPathOf ("Keys"), target.getChildFile ("Sub/Keys.sonivo").getFullPathName ());
    EXPECT_EQ (app->soundbankFolder, target);
    EXPECT_EQ (readSettingOnDisk (*app, markKey), "");
}

TEST_F (SoundbankMove, AMoveThatFailedWithEverythingStillInPlaceLeavesNoQuestion)
{
    // This one archive is shared by all cases. It has to survive each of them in place, otherwise
    // the next case would start from a different state.
    const auto drums = addArchive ("Drums.sonivo", "Drums");
    // A file where the new folder's parent would be: such a folder cannot be made.
    writeText (home.getChildFile ("A File"), "not a folder");

    const struct
    {
        const char* name;
        juce::File target;
        /** Asked for by the user, or offered as the resume of a mark an earlier run left. */
        bool resumed;
        /** Empty: the framework's move. */
        MoveSoundbanksJob::FileMover mover;
        // Only the beginning of the message is compared, since the target's path and possibly a
        // reason follow it.
        juce::String failure;
    } cases[] = {
        {"the target folder cannot be made", home.getChildFile ("A File/New Banks"), false, {},
         "Error creating directory "},
        {"an earlier run's target cannot be made now", home.getChildFile ("A File/Old Target"),
         true, {}, "Error creating directory "},
        {"the first file cannot be written there", home.getChildFile ("Blocked Banks"), false,
         [] (const juce::File&, const juce::File& to)
         {
             // A folder in the file's place: neither the move nor the copy can write it.
             to.createDirectory ();
             return false;
         },
         "Error moving soundbanks to "},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The resume is offered once per start, so each case needs an app that has not asked yet.
        // The restart also drops the mover of the case before.
        restartApp ();
        folders ().fileMover = c.mover;
        // The recorder keeps its events over restarts, so the wait below is for one more than were
        // there before and not for a fixed number.
        const auto finishedBefore = recorder.count ("finished");
        if (c.resumed)
            resumeMoveTo (c.target);
        else
            moveAnswering (c.target, true);
        ASSERT_TRUE (waitForFinished (finishedBefore + 1));
        EXPECT_TRUE (recorder.last ().startsWith ("finished " + c.failure)) << recorder.last ();
        EXPECT_TRUE (drums.existsAsFile ());
        EXPECT_EQ (libraryPathOf ("Drums"), drums.getFullPathName ());
        // No file reached the target, so there is nothing to resume. The mark must go even in the
        // case where an earlier run had left it.
        EXPECT_EQ (readSettingOnDisk (*app, markKey), "");

        // Neither this start nor the next one calls it an interrupted move.
        const auto asked = window->questions.size ();
        folders ().productsUpdated ();
        pumpMessagesFor (50);
        EXPECT_EQ (window->questions.size (), asked);
        restartApp ();
        folders ().productsUpdated ();
        pumpMessagesFor (50);
        // The restart brought a new window, so the list starts empty and any entry would be a
        // question from this start.
        EXPECT_TRUE (window->questions.empty ());
        EXPECT_EQ (app->soundbankFolder, oldFolder);
    }
}

TEST_F (SoundbankMove, AMoveThatFailedAfterSomeFilesWentOverIsOfferedOnceAtTheNextStart)
{
    addArchive ("Drums.sonivo", "Drums");
    addArchive ("Keys.sonivo", "Keys");
    const auto target = home.getChildFile ("New Banks");
    // The first file goes over; the second finds a folder in its place.
    juce::File blocked;
    // The counter is written on the job's thread. Which archive comes first is not fixed, so the
    // mover records the second target itself instead of the test assuming a name.
    std::atomic<int> calls{0};
    folders ().fileMover = [&] (const juce::File& from, const juce::File& to)
    {
        if (++calls == 1)
            return from.moveFileTo (to);
        blocked = to;
        // A folder where the file should be makes the job's own copy fail as well; returning false
        // alone would merely lead to a successful copy.
        to.createDirectory ();
        return false;
    };
    moveAnswering (target, true);
    ASSERT_TRUE (waitForFinished ());
    EXPECT_EQ (recorder.last (),
               "finished Error moving soundbanks to " + target.getFullPathName ().quoted ());
    EXPECT_EQ (readSettingOnDisk (*app, markKey), target.getFullPathName ())
        << "half the soundbanks are there";
    ASSERT_TRUE (blocked.isDirectory ());
    // The obstacle is removed, as the resumed move has to write a file at this very place. The
    // call succeeds because the folder is empty.
    ASSERT_TRUE (blocked.deleteFile ());

    // The new app has the default mover again, so nothing holds on to the local counter and path,
    // and it has not yet asked its question.
    restartApp ();
    folders ().productsUpdated ();
    folders ().productsUpdated ();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->questions.size () == 1; }));
    pumpMessagesFor (50);
    ASSERT_EQ (window->questions.size (), 1u);
    EXPECT_TRUE (window->questions[0].text.startsWith (
        "The app was interrupted while moving soundbanks."));
    window->questions[0].answer (true);
    // The failed first run already counts as one finished event, so the resumed run is the second.
    ASSERT_TRUE (waitForFinished (2));

    EXPECT_EQ (recorder.last (), "finished ok");
    EXPECT_EQ (libraryPathOf ("Drums"), target.getChildFile ("Drums.sonivo").getFullPathName ());
    EXPECT_EQ (libraryPathOf ("Keys"), target.getChildFile ("Keys.sonivo").getFullPathName ());
    EXPECT_EQ (app->soundbankFolder, target);
    EXPECT_EQ (readSettingOnDisk (*app, markKey), "");
}

TEST_F (SoundbankMove, AFolderThatCannotBeMadeIsLoggedWithTheLettersOfItsName)
{
    addArchive ("Drums.sonivo", "Drums");
    // A file where the new folder's parent would be: the folder cannot be made.
    writeText (home.getChildFile (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e")), "a file");
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and "\x9fe" would be read as one number. CharPointer_UTF8 tells JUCE to read the
    // bytes as UTF-8, not as plain ASCII.
    const auto target =
        home.getChildFile (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e/Ziel \xc3\xbc"));

    moveAnswering (target, true);
    ASSERT_TRUE (waitForFinished ());

    // The text after the colon comes from the failed directory creation and is not fixed, so both
    // the event and the log are compared only up to there.
    const auto failure = "Error creating directory " + target.getFullPathName ().quoted () + ": ";
    EXPECT_TRUE (recorder.last ().startsWith ("finished " + failure)) << recorder.last ();
    int logged = 0;
    for (const auto& line : logger->getLines ())
        logged += line.startsWith ("[MoveSoundbanksJob] " + failure) ? 1 : 0;
    // Exactly one line is expected, with the name's letters intact; on failure the whole log is
    // printed to show what was written instead.
    EXPECT_EQ (logged, 1) << logger->getLines ().joinIntoString ("\n");
    EXPECT_TRUE (oldFolder.getChildFile ("Drums.sonivo").existsAsFile ());
}

TEST_F (SoundbankMove, AnotherFileSystemWithTooLittleRoomAddsTheWarning)
{
    const juce::File otherDevice ("/dev/shm");
    // The warning needs a second file system. Where /dev/shm is missing or shares the volume of
    // the home folder, the test is skipped and not failed.
    if (!otherDevice.isDirectory () || getVolumeIdentity (otherDevice) == getVolumeIdentity (home))
        GTEST_SKIP () << "no tmpfs on another device than " << home.getFullPathName ();

    // A sparse file larger than the free space of the other file system.
    const auto freeThere = otherDevice.getBytesFreeOnVolume ();
    {
        juce::FileOutputStream sparse (oldFolder.getChildFile ("Huge.sonivo"));
        ASSERT_TRUE (sparse.openedOk ());
        // Seeking past the end and writing one byte gives the file its length without filling the
        // space between, where the file system supports sparse files. With 8 GiB free there, the
        // file is 9 GiB and 1 byte long, so it cannot fit.
        sparse.setPosition (freeThere + 1024 * 1024 * 1024);
        sparse.writeByte (1);
    }

    // The random name makes sure the target does not exist yet, so the check of the chosen folder
    // lets it pass and the question is reached.
    const auto elsewhere = otherDevice.getChildFile ("move-test-" + juce::Uuid ().toString ());
    // The answer must be No: Yes would start copying a file that is larger than the room on the
    // other file system.
    moveAnswering (elsewhere, false);
    EXPECT_TRUE (window->questions.back ().text.contains (
        "\n\nThe disk containing the new soundbank folder only has "));
    // The total is taken from the controller and formatted by the same JUCE function, so the test
    // does not depend on how much space the machine has.
    EXPECT_TRUE (window->questions.back ().text.contains (
        "\nAll soundbanks take up " +
        juce::File::descriptionOfSizeInBytes (
            app->soundbankFolderController->getSoundbankFolderSize ()) +
        " in total."));
    EXPECT_FALSE (elsewhere.exists ());

    // On the same file system the free space is not looked at.
    moveAnswering (home.getChildFile ("Same Disk"), false);
    EXPECT_FALSE (window->questions.back ().text.contains ("free space"));
}
} // namespace
} // namespace kestrova::test
