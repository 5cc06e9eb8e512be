// The player's creation with a library file that another program holds locked, or that is
// damaged: the instance is made without waiting for the file, the user is told which file and
// what to do once the creating call has returned, and the file is left as it is.

#include "library/schema/LibraryDatabaseFile.h"
#include "plugin/SonivoPluginProcessor.h"
#include "plugin/actions/WarningMessageBox.h"
#include "tests/library/ExclusiveLock.h"
#include "tests/library/TempDatabase.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/ThreadSanitizer.h"

#include <gtest/gtest.h>

TEST (PlayerLibraryFile, ALockedOrDamagedLibraryIsReportedOnceThePlayerIsCreatedAndLeftAsItIs)
{
    const auto file = LibraryDatabaseFile::getLocation ();
    ASSERT_TRUE (file.getParentDirectory ().createDirectory ());
    std::vector<std::pair<juce::String, juce::String>> boxes;
    const WarningMessageBox::ScopedRunner recording (
        [&boxes] (const juce::String& title, const juce::String& text)
        { boxes.emplace_back (title, text); });
    const sonivo::test::LongBusyTimeout longTimeout; // nothing but the check may wait for the lock

    juce::MemoryBlock garbage (16384);
    juce::Random (3).fillBitsRandomly (garbage.getData (), garbage.getSize ());
    struct Case
    {
        const char* name;
        bool locked;
        bool firstInstanceOpen; // another player of this process has the library open
        const char* title;
        bool underSanitizer; // the sanitizer build makes only the players that share the file
    };
    const Case cases[] = {
        {"held by another connection", true, false, "Library in use", false},
        {"held by another connection, another player open", true, true, "Library in use", true},
        {"garbage", false, false, "Library database damaged", false}};
    for (const auto& c : cases)
    {
        if (sonivo::test::underThreadSanitizer && !c.underSanitizer)
            continue;
        SCOPED_TRACE (c.name);
        boxes.clear ();
        file.deleteFile ();
        std::unique_ptr<SonivoPluginProcessor> first;
        if (c.firstInstanceOpen)
            first = sonivo::test::makePlayerProcessor ();
        else if (c.locked)
            sonivo::test::rawExec (
                file, "CREATE TABLE SchemaVersion (tableName TEXT, revision INTEGER);");
        else
            ASSERT_TRUE (file.replaceWithData (garbage.getData (), garbage.getSize ()));
        const auto before = sonivo::test::fileBytes (file);
        {
            std::unique_ptr<sonivo::test::ExclusiveLock> lock (
                c.locked ? new sonivo::test::ExclusiveLock (file) : nullptr);
            sonivo::test::StderrCapture quiet;
            auto processor = std::make_unique<SonivoPluginProcessor> ();
            // Told after the creating call has returned, not inside it.
            EXPECT_TRUE (boxes.empty ());
            EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&boxes] { return !boxes.empty (); }));
            ASSERT_EQ (boxes.size (), 1u);
            EXPECT_EQ (boxes[0].first, c.title);
            EXPECT_TRUE (boxes[0].second.contains (file.getFullPathName ().quoted ()))
                << boxes[0].second;
            EXPECT_EQ (processor->getPlayerInstance ().sampleLibrary->getNumSoundbanks (), 0);
            processor.reset ();
        }
        EXPECT_TRUE (sonivo::test::fileBytes (file) == before);
        if (first != nullptr)
        {
            // The first player keeps its library once the other program is done.
            auto& library = *first->getPlayerInstance ().sampleLibrary;
            EXPECT_TRUE (library.createVivaroPool ("After the lock", false));
            first.reset ();
        }
    }
    file.deleteFile ();
}
