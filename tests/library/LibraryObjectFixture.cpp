/*
 * Gives library tests an emptied library folder, a library opened on it, small archives to import
 * and a second way in through plain SQL. The constructor clears the folder and opens the library;
 * tests then import archives and compare what the library object reports with what exec(),
 * column() and scalar() find in the file. The fixture listens to the library, so a callback count
 * means something once the message loop has been pumped.
 */
#include "tests/library/LibraryObjectFixture.h"

#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "tests/library/TempDatabase.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

namespace sonivo::test
{
LibraryObjectFixture::LibraryObjectFixture()
{
    libraryFile().getParentDirectory().deleteRecursively();
    library = makeLibrary();
}

std::unique_ptr<SonivoLibraryDatabase> LibraryObjectFixture::makeLibrary()
{
    auto made = std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    made->addChangeListener (this);
    return made;
}

LibraryObjectFixture::~LibraryObjectFixture()
{
    if (library != nullptr)
        library->removeChangeListener (this);
    // The library has to be gone before its folder is deleted below, or it would lose the file
    // while still using it.
    library.reset();
    SQLiteDatabase::setDefaultPath ({});
    libraryFile().getParentDirectory().deleteRecursively();
}

juce::File LibraryObjectFixture::libraryFile()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("SonivoPlayer")
        .getChildFile ("SonivoV3Library.db");
}


ArchiveTree LibraryObjectFixture::bankB (const juce::String& title)
{
    juce::StringPairArray info;
    info.set ("title", title);
    info.set ("serial", "90020007");

    ArchiveTree tree;
    tree.add ("Info.plist", makeInfoPlist (info));
    tree.add ("Loops/Kit/01drm090_Groove_1.wav", makeSineWav (90.0, 0.05));
    tree.add ("Loops/Kit/02drm099_Groove_2.wav", makeSineWav (99.0, 0.05));
    tree.add ("Loops/Bass/03bse100_C_1.wav", makeSineWav (100.0, 0.05));
    tree.add ("Loops/Bass/04bse125-a#_1.wav", makeSineWav (125.0, 0.05));
    tree.add ("Hits/05bde000_s.wav", makeSineWav (50.0, 0.05));
    return tree;
}

juce::int64 LibraryObjectFixture::import (const ArchiveTree& tree, const juce::String& fileName)
{
    const auto file = files.file (fileName);
    EXPECT_TRUE (tree.writeTo (file));
    StderrCapture quiet; // the grammar's diagnostics
    std::atomic<double> progress { 0.0 };
    const auto result = importingLibrary().addSoundbank (file, progress);
    // A refused archive becomes a test failure carrying the library's own text, and the 0 lets the
    // caller run on.
    if (const auto* error = std::get_if<juce::String> (&result))
    {
        ADD_FAILURE() << *error;
        return 0;
    }
    return std::get<juce::int64> (result);
}

void LibraryObjectFixture::exec (const juce::String& sql) const
{
    rawExec (libraryFile(), sql);
}

juce::StringArray LibraryObjectFixture::column (const juce::String& sql) const
{
    return rawColumn (libraryFile(), sql);
}

juce::int64 LibraryObjectFixture::scalar (const juce::String& sql) const
{
    return rawScalar (libraryFile(), sql);
}

// Waits up to 2000 ms for a first callback, then 50 ms more so that a surplus one is counted too.
// When none comes, the full wait passes and 0 is returned. The counter restarts at 0, so the next
// call reports what arrived since this one.
int LibraryObjectFixture::countChangeCallbacks()
{
    // A broadcaster posts its message only while it has listeners: the counter listens from
    // the library's construction on.
    pumpMessagesUntil ([this] { return changeCallbacks > 0; }, 2000);
    pumpMessagesFor (50);
    const auto count = changeCallbacks;
    changeCallbacks = 0;
    return count;
}

void LibraryObjectFixture::changeListenerCallback (juce::ChangeBroadcaster*)
{
    ++changeCallbacks;
}
} // namespace sonivo::test
