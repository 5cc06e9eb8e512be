// The export tasks behind their progress windows (run as the views run them, modally under
// Xvfb), the drag source's task and the key colour palette.

#include "library/database/SonivoLibraryDatabase.h"
#include "library/items/SonivoSoundbank.h"
#include "plugin/export/ExportDragSource.h"
#include "plugin/export/ExportOriginalSampleTask.h"
#include "plugin/export/ExportRenderedSampleTask.h"
#include "plugin/export/ExportSoundbankTask.h"
#include "plugin/export/ExportTask.h"
#include "plugin/export/LoopMenuItems.h"
#include "tests/library/ArchiveWriter.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/plugin/ActionTestSupport.h"
#include "tests/support/ScriptedPlatformServices.h"

#include <thread>

namespace sonivo::test
{
namespace
{
// Wipes the named folder in the user's home, so file counts start from zero whatever an earlier
// run left. Two calls with one name share a folder, and the second empties what the first was used
// for.
juce::File freshFolder (const juce::String& name)
{
    auto folder =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    folder.deleteRecursively ();
    folder.createDirectory ();
    return folder;
}

// Searches all levels and returns files only, so empty folders do not count. Sorting makes the
// order independent of the file system.
juce::Array<juce::File> filesBelow (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, true, "*");
    files.sort ();
    return files;
}

// Builds a stereo WAV at a quarter of full level; 4410 frames last 0.1 s. Giving each member its
// own pitch and length makes swapped files show up in a byte comparison.
juce::MemoryBlock toneBytes (double hz, int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, 0.25f * (float)std::sin (juce::MathConstants<double>::twoPi * hz * i / 44100.0));
    return wavBytes (audio, 44100.0);
}

/** A player instance whose export folder is a fresh folder and whose reveals and choosers
    go to a scripted platform. */
class ExportTasks : public PlayerInstanceFixture
{
protected:
    ExportTasks ()
    {
        exportFolder = freshFolder ("exports");
        auto& properties = SonivoSettings::getPropertiesFile ();
        properties.setValue ("exportFolder", exportFolder.getFullPathName ());
        properties.saveIfNeeded ();
        engine->getAudioSource ()->prepareToPlay (512, 44100.0);
    }
    // This body runs before the base fixture is torn down, so the audio source is released while
    // the engine still exists.
    ~ExportTasks () override { engine->getAudioSource ()->releaseResources (); }

    SonivoSampleLibrary* library () { return engine->getLibrary (); }

    /** Adds a soundbank of the given members (path, bytes) to the instance's library. */
    SonivoSoundbank::Ptr addSoundbank (const juce::String& title, const juce::String& serial,
                                       const std::vector<std::pair<juce::String, juce::MemoryBlock>>& members)
    {
        juce::StringPairArray info;
        info.set ("title", title);
        info.set ("serial", serial);
        ArchiveTree tree;
        tree.add ("Info.plist", makeInfoPlist (info));
        for (const auto& m : members)
            tree.add (m.first, m.second);
        // The serial is part of the folder name, so a test that adds several soundbanks needs a
        // different serial for each, or the later call deletes the earlier archive.
        const auto archive = freshFolder ("archive-" + serial).getChildFile (serial + ".sonivo");
        tree.writeTo (archive);
        // The cast is to a reference: a library of another class throws std::bad_cast here instead
        // of going on with a null pointer.
        auto& database = dynamic_cast<SonivoLibraryDatabase&> (*library ());
        std::atomic<double> progress{0.0};
        const auto added = database.addSoundbank (archive, progress);
        EXPECT_TRUE (std::holds_alternative<juce::int64> (added));
        database.reloadSoundbankList ();
        // The soundbank is found by its title and the first match wins, so a title must be unique
        // within the test's library.
        for (auto* bank : database.getSoundbanks ())
            if (bank->getTitle () == title)
                return bank;
        juce::StringArray titles;
        for (auto* bank : database.getSoundbanks ())
            titles.add (bank->getTitle ());
        // A fatal assertion cannot be used in a function that returns a value. The failure is
        // recorded with the titles found, and callers must check for the null pointer returned
        // next.
        ADD_FAILURE () << "no soundbank " << title << " in " << titles.joinIntoString (", ");
        return {};
    }

    sonivoTest::ScriptedPlatformServices platform;
    // Declared after platform, so it is destroyed first and the override ends while the scripted
    // platform still exists.
    tarvon::PlatformServices::ScopedOverride platformOverride{platform};
    juce::File exportFolder;
};
} // namespace

TEST_F (ExportTasks, KeyExportsWriteLoadedKeysAndRevealOnlyTheFirstKeysFile)
{
    const struct
    {
        const char* name;
        std::vector<int> loaded; // of the selected keys 10, 11, 12
        int files;
        // True only where key 10, the first of the selection, is loaded. With key 11 alone a file
        // is written but nothing is revealed.
        bool revealed;
    } cases[] = {
        {"only the second loaded", {11}, 1, false},
        {"first and third loaded", {10, 12}, 2, true},
        {"none loaded", {}, 0, false},
    };
    // Index 500 goes along in every case and must neither add a file nor stop the run: the
    // expected counts cover keys 10 to 12 only.
    const juce::Array<int> selection ({10, 11, 12, 500});
    const auto sampleC = writeSineWav (folder.getChildFile ("Loops/tone_c.wav"), 550.0, 11025);
    for (const bool modified : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (modified ? "modified, " : "original, ") + c.name);
            // Keys keep their sample from the case before. Without this, key 11 from the first
            // case would still be loaded in the second, which would write three files instead of
            // two.
            for (int key : {10, 11, 12})
                setText (key, "fileName", {});
            for (auto key : c.loaded)
                ASSERT_TRUE (loadSample (key, key == 10 ? sampleA : key == 11 ? sampleB : sampleC));
            // Cleared keys are waited for as well as loaded ones, so the export starts from a
            // settled state of all three.
            for (int key : {10, 11, 12})
                waitUntilSettled (key);
            exportFolder.deleteRecursively ();
            exportFolder.createDirectory ();
            platform.revealed.clear ();

            {
                // The inner block ends the task's life, and the reveal is expected at that point;
                // the checks on the revealed file must therefore stay below the block.
                std::unique_ptr<juce::ThreadWithProgressWindow> task;
                if (modified)
                    task = std::make_unique<ExportRenderedSampleTask> (*engine, selection);
                else
                    task = std::make_unique<ExportOriginalSampleTask> (*engine, library (), selection);
                // JUCE returns false here only when the user cancels, so a selection without
                // loaded keys still counts as a normal run.
                EXPECT_TRUE (task->runThread ());
                EXPECT_TRUE (platform.revealed.isEmpty ()); // only once the task goes
            }
            const auto written = filesBelow (exportFolder);
            EXPECT_EQ (written.size (), c.files);
            ASSERT_EQ (platform.revealed.size (), c.revealed ? 1 : 0);
            if (c.revealed)
            {
                const auto expected = modified ? "tone_a-mod@" : "tone_a.wav";
                EXPECT_TRUE (platform.revealed[0].getFileName ().startsWith (expected))
                    << platform.revealed[0].getFullPathName ();
                EXPECT_TRUE (written.contains (platform.revealed[0]));
            }
        }
}

TEST_F (ExportTasks, TheOriginalExportIsTheStoredFileAndTheModifiedOneIsRendered)
{
    ASSERT_TRUE (loadSample (3, sampleB));
    // Set before both exports: the stored file must come out byte for byte all the same, while the
    // rendered one must get shorter.
    set (3, "beginLoopFraction", 0.5);
    {
        ExportOriginalSampleTask original (*engine, library (), {3});
        ASSERT_TRUE (original.runThread ());
        ExportRenderedSampleTask rendered (*engine, {3});
        ASSERT_TRUE (rendered.runThread ());
        juce::MemoryBlock stored, copied;
        ASSERT_TRUE (sampleB.loadFileAsData (stored));
        ASSERT_TRUE (original.getFirstExportedFile ().loadFileAsData (copied));
        EXPECT_TRUE (stored == copied);

        juce::WavAudioFormat wav;
        // The reader takes over the released stream, and the true flag has JUCE delete it even if
        // no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (rendered.getFirstExportedFile ().createInputStream ().release (), true));
        ASSERT_NE (reader, nullptr);
        // Half of 33075 frames is 16537.5; the integer division gives 16537, and one more makes
        // the even 16538.
        EXPECT_EQ (reader->lengthInSamples, 33075 / 2 + 1); // the second half, rounded to even
    }
}

TEST_F (ExportTasks, TheDragSourceGetsOneTaskThatRendersTheEditLoop)
{
    ExportDragSource source;
    EXPECT_EQ (source.renderForDrag (), juce::File ()); // no task yet
    ExportDragSource::createExportTask (source, *engine);
    auto* task = source.getTask ();
    ASSERT_NE (task, nullptr);
    ExportDragSource::createExportTask (source, *engine);
    // A second call keeps the existing task, so the raw pointer taken above stays good for the
    // checks that follow.
    EXPECT_EQ (source.getTask (), task);
    EXPECT_FALSE (task->isDone ());

    // An empty edit loop renders nothing: the drag offers no file.
    editLoopIndex ()->getValue ()->setAsInt (7);
    EXPECT_EQ (source.renderForDrag (), juce::File ());
    // The task counts as done even though it produced no file.
    EXPECT_TRUE (task->isDone ());
    EXPECT_TRUE (filesBelow (exportFolder).isEmpty ());

    ASSERT_TRUE (loadSample (7, sampleA));
    // The same source renders again after a finished run, so one task serves several drags.
    const auto file = source.renderForDrag ();
    EXPECT_TRUE (file.existsAsFile ());
    EXPECT_EQ (file.getParentDirectory (), exportFolder);
    EXPECT_EQ (file.getFullPathName (), engine->getLastRenderedFile ());
}

TEST_F (ExportTasks, ASoundbankExportRecreatesItsTreeBelowItsTitle)
{
    const auto kick = toneBytes (60.0, 4410), snare = toneBytes (200.0, 3000),
               bass = toneBytes (80.0, 5000);
    auto bank = addSoundbank ("Nest Bank", "90080001",
                              {{"Drums/Kicks/kick_1.wav", kick},
                               {"Drums/snare.wav", snare},
                               {"Bass/Deep/Low/bass_2.wav", bass}});
    ASSERT_NE (bank, nullptr);
    const auto target = freshFolder ("bank-target");
    const auto old = target.getChildFile ("Nest Bank/Drums/snare.wav");
    // Creates the missing parent folders too, so the export meets both an existing folder and an
    // existing file at one member's path.
    old.create ();
    old.replaceWithText ("an older file");

    {
        ExportSoundbankTask task (*bank, target, library ());
        EXPECT_TRUE (task.runThread ());
    }
    const struct
    {
        const char* path;
        const juce::MemoryBlock& bytes;
    } expected[] = {{"Nest Bank/Drums/Kicks/kick_1.wav", kick},
                    {"Nest Bank/Drums/snare.wav", snare},
                    {"Nest Bank/Bass/Deep/Low/bass_2.wav", bass}};
    // Exactly three: the archive's Info.plist is not exported, and the older snare.wav is replaced
    // and not kept beside a renamed copy.
    EXPECT_EQ (filesBelow (target).size (), 3);
    for (const auto& e : expected)
    {
        juce::MemoryBlock written;
        EXPECT_TRUE (target.getChildFile (e.path).loadFileAsData (written)) << e.path;
        EXPECT_TRUE (written == e.bytes) << e.path;
    }
}

TEST_F (ExportTasks, ASoundbankWhoseTitleLeavesTheTargetWritesNothing)
{
    auto bank = addSoundbank ("..", "90090001", {{"Drums/escape.wav", toneBytes (90.0, 2000)}});
    ASSERT_NE (bank, nullptr);
    // The member is there: only the escaping target keeps it from being written.
    std::unique_ptr<juce::InputStream> member (
        library ()->createInputStreamForUrl ("sonivo:../Drums/escape.wav"));
    ASSERT_NE (member, nullptr);
    // With the title "..", the member's path from target would be ../Drums/escape.wav, which is
    // Drums/escape.wav in this outer folder. That is why the outer folder is searched and not just
    // the target.
    const auto outer = freshFolder ("hostile-outer");
    const auto target = outer.getChildFile ("target");
    target.createDirectory ();
    {
        ExportSoundbankTask task (*bank, target, library ());
        // A refused member does not turn the run into a cancelled one: it ends normally with
        // nothing written.
        EXPECT_TRUE (task.runThread ());
    }
    EXPECT_TRUE (filesBelow (outer).isEmpty ());
}

TEST (SoundbankExportTarget, PathsThatWouldLeaveTheFolderAreRefused)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("t");
    // Refusal goes by the form of the path, not only by where it ends: "Bank/./a.wav" and
    // "Bank//a.wav" would stay inside and are refused as well. Backslashes are covered because
    // they separate folders on Windows, and "/etc/a.wav" because JUCE's getChildFile takes an
    // absolute path as it is.
    const struct
    {
        const char* relative;
        const char* expected; // below folder, or empty: refused
    } cases[] = {
        {"Bank/Drums/a.wav", "Bank/Drums/a.wav"},
        {"Bank Two/x y.wav", "Bank Two/x y.wav"},
        {"../a.wav", ""},
        {"Bank/../../a.wav", ""},
        {"Bank/./a.wav", ""},
        {"/etc/a.wav", ""},
        {"Bank//a.wav", ""},
        {"Bank\\..\\..\\a.wav", ""},
        {"..", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        const auto resolved = ExportSoundbankTask::resolveInside (folder, c.relative);
        if (juce::String (c.expected).isEmpty ())
            EXPECT_EQ (resolved, juce::File ()) << c.relative;
        else
            EXPECT_EQ (resolved, folder.getChildFile (c.expected)) << c.relative;
    }
}

TEST_F (ExportTasks, ACancelledSoundbankExportKeepsWhatItWroteAndWritesNoMore)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> members;
    const auto bytes = toneBytes (100.0, 44100);
    // With 120 members of one second each, a cancel sent after two files normally arrives well
    // before the last one.
    constexpr int count = 120;
    for (int i = 0; i < count; ++i)
        members.emplace_back ("Many/sample_" + juce::String (i).paddedLeft ('0', 3) + ".wav", bytes);
    auto bank = addSoundbank ("Many Bank", "90100001", members);
    ASSERT_NE (bank, nullptr);

    // The cancel comes from this thread once two files are there; on a busy machine the task
    // may have finished every file before that, so a few runs are allowed for one that is
    // cancelled on its way.
    juce::File target;
    juce::Array<juce::File> written;
    // Another run follows only if the last one wrote all 120 files; a run stopped at, say, 40 ends
    // the loop. If all five runs finish, the check for fewer than count below fails.
    for (int attempt = 0; attempt < 5 && (attempt == 0 || written.size () == count); ++attempt)
    {
        target = freshFolder ("cancel-target-" + juce::String (attempt));
        ExportSoundbankTask task (*bank, target, library ());
        // runThread would block this thread until the export ended, leaving no moment to send the
        // cancel.
        task.startThread (); // the task's thread alone, without its window
        ASSERT_TRUE (pumpMessagesUntil ([&] { return filesBelow (target).size () >= 2; }, 20000));
        task.signalThreadShouldExit ();
        // The files are listed only after the thread has ended, so the list cannot grow while it
        // is read.
        ASSERT_TRUE (task.waitForThreadToExit (20000));
        written = filesBelow (target);
    }
    EXPECT_GE (written.size (), 2);
    EXPECT_LT (written.size (), count);
    for (const auto& file : written)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        EXPECT_TRUE (data == bytes) << file.getFullPathName (); // complete, not cut off
    }
    // Lets messages still queued be handled before counting again, so a late write would show.
    pumpMessagesFor (100);
    EXPECT_EQ (filesBelow (target).size (), written.size ());
}

TEST (KeyColourPalette, IsFilledOnceWithFiveColours)
{
    const auto& first = getKeyColourPalette ();
    const auto& second = getKeyColourPalette ();
    EXPECT_EQ (&first, &second);
    // The second result is compared because a palette filled again on each call would hold ten
    // colours by then. The order matters too, as the array comparison goes by position.
    EXPECT_EQ (second, juce::Array<juce::uint32> ({0xff048c3au, 0xff009fd4u, 0xffb50489u,
                                                   0xffff0000u, 0xffbfbbb0u}));
}
} // namespace sonivo::test
