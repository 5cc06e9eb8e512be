/*
 * Runs the optimize and remove-soundbanks tasks against a real library and checks what the user
 * sees and what remains on disk. One test calls the thread body directly while a script records
 * the progress windows. The other starts real threads and pumps messages until they end, then
 * compares files and library rows.
 */
#include "tests/ui/SetupTestSupport.h"
#include "ui/browser/setup/OptimizeTask.h"
#include "ui/browser/setup/RemoveSoundbanksTask.h"

using namespace setupTest;

namespace
{
using MaintenanceTasks = sonivo::test::LibraryObjectFixture;
} // namespace

TEST_F (MaintenanceTasks, ShowTheirTitleAndStatusWithoutBarOrCancelWhileTheyRun)
{
    const auto id = import (bankB (), "rock.sonivo");
    ModalScript script ({});
    {
        // The tasks run one after the other in scopes of their own, so the recorded windows come
        // in this order: optimizing first, removing second.
        OptimizeTask optimize (*library);
        optimize.runThread ();
    }
    const juce::Array<juce::int64> ids{id};
    {
        // With false as the last argument the library entry goes but the archive stays on disk;
        // the other test passes true and the file is deleted.
        RemoveSoundbanksTask remove (*library, ids, false);
        remove.runThread ();
        EXPECT_EQ (remove.getErrors (), "");
    }
    ASSERT_EQ (script.progressWindows.size (), 2u);
    const std::pair<const char*, const char*> expected[] = {
        {"OPTIMIZING DATABASE", "Sonivo is now analyzing the soundbank content and optimizing the "
                                "library for best performance. "
                                "This can take a couple of minutes, so please be patient."},
        {"REMOVING SOUNDBANKS...", "Please wait while Sonivo is removing the soundbanks from your "
                                   "library and optimizing the database."}};
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (script.progressWindows[i].title, expected[i].first);
        EXPECT_EQ (script.progressWindows[i].text, expected[i].second);
        EXPECT_EQ (script.progressWindows[i].buttons, 0);
        EXPECT_FALSE (script.progressWindows[i].progressBar);
    }
    EXPECT_TRUE (script.dialogs.empty ());
    EXPECT_EQ (library->getNumSoundbanks (), 0);
    EXPECT_TRUE (files.file ("rock.sonivo").existsAsFile ());
}

TEST_F (MaintenanceTasks, AnUnknownIdDeletesNoFileAndAnArchivePathThatIsAFolderStays)
{
    const auto rockId = import (bankB (), "rock.sonivo");
    const auto harbourId = import (sonivo::test::makeHarbourLightsBank (), "harbour.sonivo");
    const auto folder = files.file ("folder.sonivo");
    ASSERT_TRUE (folder.createDirectory ());
    // Points the second bank's row at a directory, and the reload makes the library pick up the
    // changed path.
    exec ("UPDATE Soundbank SET fullPathName='" + folder.getFullPathName () +
          "' WHERE id=" + juce::String (harbourId) + ";");
    library->reloadSoundbankList ();

    // The sum exceeds both ids, as database ids are positive, so it matches no soundbank.
    const juce::Array<juce::int64> unknown{rockId + harbourId + 100};
    RemoveSoundbanksTask first (*library, unknown, true);
    first.startThread ();
    // Messages are pumped while waiting, because a blocked message thread could not serve a task
    // that needs it.
    ASSERT_TRUE (
        sonivo::test::pumpMessagesUntil ([&] { return !first.isThreadRunning (); }, 10000));
    EXPECT_EQ (first.getErrors (), "");
    EXPECT_TRUE (files.file ("rock.sonivo").existsAsFile ());
    EXPECT_EQ (library->getNumSoundbanks (), 2);

    const juce::Array<juce::int64> both{rockId, harbourId};
    RemoveSoundbanksTask second (*library, both, true);
    second.startThread ();
    ASSERT_TRUE (
        sonivo::test::pumpMessagesUntil ([&] { return !second.isThreadRunning (); }, 10000));
    EXPECT_EQ (second.getErrors (), "");
    EXPECT_FALSE (files.file ("rock.sonivo").exists ());
    EXPECT_TRUE (folder.isDirectory ());
    EXPECT_EQ (library->getNumSoundbanks (), 0);
}
