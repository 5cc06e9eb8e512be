/*
 * Checks the product window around the soundbank folder: the line naming folder and free space,
 * the request for another folder, the building of the layout and the messages for failed downloads
 * and imports. The tests call the view and its controllers directly where they can, and pump
 * messages only for work that is posted. Layouts and overlays are told apart by their pointers,
 * and a leftover message is cleared before the next case.
 */
#include "downloader/views/LoginView.h"
#include "downloader/views/MessageOverlay.h"
#include "tests/downloader/views/ProductWindowFixture.h"
#include "tests/support/MessagePump.h"

namespace kestrova::test
{
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

TEST (SoundbankFolderLine, NamesThePathAndTheFreeSpaceWithATrailingBlank)
{
    const juce::File folder ("/data/Soundbanks");
    // The units step by 1024: 1023 is still given in bytes, 1536 / 1024 is 1.5 KB, and 1610612736
    // is 1.5 times 1024 cubed, so 1.5 GB. A single byte takes the singular.
    const struct
    {
        juce::int64 bytes;
        const char* free;
    } cases[] = {{0, "0 bytes"},
                 {1, "1 byte"},
                 {1023, "1023 bytes"},
                 {1536, "1.5 KB"},
                 {(juce::int64)1610612736, "1.5 GB"}};
    for (const auto& c : cases)
        EXPECT_EQ (SoundBankView::folderLine (folder, c.bytes),
                   juce::String ("Soundbank Folder: /data/Soundbanks (") + c.free + " available) ");
}

TEST_F (ProductWindow, FolderLineFollowsTheFolderAndSuccessfulUninstalls)
{
    auto& view = showLayout ({makeProduct (1, "A", {1})});
    // Compares only the start of the line, as the free space behind it can change between two
    // calls.
    const auto startsWithFolder = [&view] (const juce::File& f)
    { return view.folderLabel.getText ().startsWith ("Soundbank Folder: " + f.getFullPathName () + " ("); };
    EXPECT_TRUE (startsWithFolder (soundbankFolder));
    EXPECT_TRUE (view.folderLabel.getText ().endsWith (" available) "));
    EXPECT_TRUE (view.isTimerRunning ());
    // The free space is read again every 10 seconds, as other programs can change it unnoticed.
    EXPECT_EQ (view.getTimerInterval (), 10000);

    const auto other = home.getChildFile ("Other");
    ASSERT_TRUE (other.createDirectory ());
    // The line must follow at once, without waiting for the timer.
    app->soundbankFolderController->setSoundbankFolder (other);
    EXPECT_TRUE (startsWithFolder (other));

    const struct
    {
        juce::String error;
        // An empty error means the uninstall succeeded. Only then is the line built again; a
        // failed one leaves the old text.
        bool refreshed;
    } uninstalls[] = {{"/a.sonivo: Could not delete file.", false}, {{}, true}};
    for (const auto& u : uninstalls)
    {
        // A text the view would not write itself, so any refresh shows as a change.
        view.folderLabel.setText ("stale", juce::dontSendNotification);
        view.uninstallFinished (1, u.error);
        EXPECT_EQ (view.folderLabel.getText () != "stale", u.refreshed) << u.error;
    }

    view.folderLabel.setText ("stale", juce::dontSendNotification);
    // Called by hand, which saves the test the 10 seconds.
    view.timerCallback ();
    EXPECT_TRUE (startsWithFolder (other));
}

// The button only asks for a folder; what happens next depends on the answer that the test gives
// to the stored request.
TEST_F (ProductWindow, ChangeFolderAsksForTheNewFolder)
{
    auto& view = showLayout ({makeProduct (1, "A", {1})});
    EXPECT_EQ (view.changeButton.getButtonText (), "Change Folder");
    clickOn (*app->mainWindow, view.changeButton);
    ASSERT_EQ (desktop.folderRequests.size (), 1u);
    EXPECT_EQ (desktop.folderRequests[0].title, "Choose soundbank folder");
    EXPECT_EQ (desktop.folderRequests[0].start, soundbankFolder);
    // A cancelled chooser changes nothing.
    desktop.folderRequests[0].answer (juce::File ());
    EXPECT_EQ (app->soundbankFolder, soundbankFolder);
    EXPECT_EQ (message (), nullptr);

    // A chosen folder goes to the folder move, which refuses the current folder.
    clickOn (*app->mainWindow, view.changeButton);
    ASSERT_EQ (desktop.folderRequests.size (), 2u);
    desktop.folderRequests[1].answer (soundbankFolder);
    // The refusal does not have to come within the answer call, so messages are pumped until it
    // shows.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return message () != nullptr; }));
    EXPECT_EQ (message ()->titleLabel.getText (), "Move soundbanks");
    EXPECT_EQ (message ()->messageLabel.getText (),
               "The selected folder is the same as the current soundbank folder,\nso there is "
               "nothing to do.");
    EXPECT_EQ (app->soundbankFolder, soundbankFolder);
}

// Building is put off to a later message, and several updates before it runs must still give a
// single layout.
TEST_F (ProductWindow, RepeatedProductUpdatesBuildTheLayoutOnce)
{
    app->publishProducts ({makeProduct (1, "A", {1})});
    viewController ().productsUpdated ();
    viewController ().productsUpdated ();
    // Nothing is built while the product controller is still calling its listeners.
    EXPECT_EQ (layout (), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return layout () != nullptr; }));
    auto* first = layout ();
    first->productTable.viewport.setViewPosition (0, 0);
    // With a layout in place a further update has to keep it. The pump gives a second build time
    // to happen, and the same pointer shows that none did.
    viewController ().productsUpdated ();
    pumpMessagesFor (50);
    EXPECT_EQ (layout (), first);

    // After a logout the next login builds a new layout.
    viewController ().loggedOut ();
    // The login form has replaced the layout, so first is not used from here on.
    EXPECT_NE (dynamic_cast<LoginView*> (main ().getContent ()), nullptr);
    viewController ().productsUpdated ();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return layout () != nullptr; }));
}

// Runs through the possible results of a download and of an import. Downloads name the package in
// the title, while imports name the file with its extension.
TEST_F (ProductWindow, DownloadAndImportFailuresShowTheirMessages)
{
    auto product = makeProduct (1, "Deep House", {1});
    showLayout ({product});
    const auto packageId = product.soundBankPackages[0].id;
    // Begins with the full stop that ends the error text, which is why that text must lose its own
    // stops first: "Disk full..." becomes "Disk full" and then gets this sentence.
    const auto retry = juce::String (". Please try downloading the soundbank again. If the problem "
                                     "persists, contact the Kestrova support.");
    const auto bank = soundbankFolder.getChildFile ("Deep House 1.sonivo");

    const struct
    {
        const char* name;
        std::function<void (ViewController&)> event;
        juce::String title, text; // empty title: no message
    } cases[] = {
        {"extraction error, one stop", [&] (ViewController& v) { v.downloadFinished (packageId, {}, {"Could not unpack (E02).", 2}); },
         "Download soundbank: Deep House 1", "Could not unpack (E02)" + retry},
        {"extraction error, several stops", [&] (ViewController& v) { v.downloadFinished (packageId, {}, {"Disk full...", 2}); },
         "Download soundbank: Deep House 1", "Disk full" + retry},
        {"extraction error, no stop", [&] (ViewController& v) { v.downloadFinished (packageId, {}, {"Disk full", 2}); },
         "Download soundbank: Deep House 1", "Disk full" + retry},
        {"transfer error unchanged", [&] (ViewController& v) { v.downloadFinished (packageId, {}, {"Connection lost. (D01)", 1}); },
         "Download soundbank: Deep House 1", "Connection lost. (D01)"},
        {"internal error unchanged", [&] (ViewController& v) { v.downloadFinished (packageId, {}, {"Internal error.", 3}); },
         "Download soundbank: Deep House 1", "Internal error."},
        {"empty error, any kind", [&] (ViewController& v) { v.downloadFinished (packageId, {}, {{}, 2}); }, {}, {}},
        {"unusable archive", [&] (ViewController& v) { v.soundbankImported (bank, {1, juce::Result::fail ("bad zip"), {}}); },
         "Download soundbank: Deep House 1.sonivo",
         "The soundbank seems to be corrupt. Please try downloading it again. If the problem persists, contact the Kestrova support."},
        {"database refused", [&] (ViewController& v) { v.soundbankImported (bank, {2, juce::Result::fail ("locked"), {}}); },
         "Download soundbank: Deep House 1.sonivo",
         "Error importing the soundbank into the Sonivo library. You can try importing it manually in the Sonivo player. "
         "The downloaded soundbank can be found here: " + bank.getFullPathName ()},
        {"other import failure", [&] (ViewController& v) { v.soundbankImported (bank, {3, juce::Result::fail ("x"), {}}); },
         "Download soundbank: Deep House 1.sonivo", "An unknown error occurred"},
        {"imported", [&] (ViewController& v) { v.soundbankImported (bank, {0, juce::Result::ok (), "Deep House 1"}); }, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without this, the message of the case before would still be found when a case is meant
        // to show none.
        main ().setOverlay (nullptr);
        c.event (viewController ());
        auto* shown = message ();
        if (c.title.isEmpty ())
        {
            EXPECT_EQ (shown, nullptr);
            continue;
        }
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->titleLabel.getText (), c.title);
        EXPECT_EQ (shown->messageLabel.getText (), c.text);
    }
}
} // namespace kestrova::test
