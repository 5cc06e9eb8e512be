/*
 * Runs the player's setup commands on an open editor and checks the pages, windows, files and
 * library changes they lead to. A test that needs a soundbank writes an archive to disk, imports
 * it into the instance's library and then runs a command. The setup dialog appears inside the main
 * component and the command returns at once, so a test can work on it directly. The soundbank
 * manager, the agreement and the removal questions hold the caller in a modal loop, so the code
 * that answers them has to be in place before the call, either as a posted lambda or as an
 * EachModalOnce timer.
 */
#include "library/database/SonivoLibraryDatabase.h"
#include "plugin/editor/LicenseAgreementComponent.h"
#include "plugin/editor/PlayerSoundbankPageServices.h"
#include "plugin/editor/ProductContent.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/plugin/EditorTestSupport.h"
#include "ui/browser/setup/SetupDialogComponent.h"
#include "ui/browser/setup/SoundbanksConfigComponent.h"

using sonivo::test::EditorFixture;
using sonivo::test::findDescendant;
using Target = MainApplicationCommandTarget;

namespace
{
/** A fresh folder under the test program's temporary home. */
juce::File emptySetupFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    // Files left by an earlier run would otherwise still be there and upset the tests that count
    // what a folder holds.
    folder.deleteRecursively ();
    folder.createDirectory ();
    return folder;
}

juce::MemoryBlock toneWav (double hz, double seconds)
{
    return sonivo::test::makeSineWav (hz, seconds);
}

/** Calls the handler once for every component that becomes the currently modal one, from
    the message loop, while it lives. */
class EachModalOnce : private juce::Timer
{
public:
    explicit EachModalOnce (std::function<void (juce::Component&)> handlerToCall)
        : handler (std::move (handlerToCall))
    {
        // Polls every 10 ms. The ticks come from the message loop, so they also arrive while a
        // modal call is holding up the test body.
        startTimer (10);
    }
    ~EachModalOnce () override { stopTimer (); }

private:
    void timerCallback () override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent ();
        // Only the latest component is remembered: a window that becomes the modal one again after
        // another has been on top of it is handed to the handler a second time.
        if (modal == nullptr || modal == last.getComponent ())
            return;
        // Stored before the handler runs, because the handler may close the component or let the
        // message loop run, and a later tick must not hand on the same one again.
        last = modal;
        handler (*modal);
    }

    std::function<void (juce::Component&)> handler;
    // Turns null when the component is deleted, so a new window that happens to get the same
    // address still counts as new.
    juce::Component::SafePointer<juce::Component> last;
};

/** The first descendant text button with the text, or null. */
juce::Button* findTextButton (juce::Component& root, const juce::String& text)
{
    // The root itself is tested before its children, which are searched depth first. The
    // comparison is case-sensitive: "YES" after the agreement and "Yes" in the removal question
    // are different buttons.
    if (auto* button = dynamic_cast<juce::TextButton*> (&root))
        if (button->getButtonText () == text)
            return button;
    for (auto* child : root.getChildren ())
        if (auto* found = findTextButton (*child, text))
            return found;
    return nullptr;
}
} // namespace

/** The editor on screen over an instance whose library a test fills by importing archives it
    writes. */
class PlayerSetupCommands : public EditorFixture
{
protected:
    PlayerSetupCommands ()
    {
        openEditor ();
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and
        // does not compile in a constructor.
        EXPECT_TRUE (waitForEditorFocus ());
    }

    ~PlayerSetupCommands () override
    {
        // Takes down a dialog that the test left open. This destructor runs before that of
        // EditorFixture, while the editor still exists, so a test of this class must not close the
        // editor itself.
        editor->perform (juce::ApplicationCommandTarget::InvocationInfo (Target::hideOverlay));
    }

    bool run (juce::CommandID id)
    {
        // Calls the editor directly instead of going through the command manager. For a command
        // that opens a modal window, this returns only after that window has been closed.
        return editor->perform (juce::ApplicationCommandTarget::InvocationInfo (id));
    }

    /** Imports an archive of the members into the instance's library. */
    void importSoundbank (const juce::String& title, const juce::String& serial,
                          const std::vector<std::pair<juce::String, juce::MemoryBlock>>& members)
    {
        // A failing ASSERT in here leaves only this function; the calling test carries on without
        // the soundbank and fails at its own checks.
        juce::StringPairArray info;
        info.set ("title", title);
        info.set ("serial", serial);
        sonivo::test::ArchiveTree tree;
        tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
        for (const auto& m : members)
            tree.add (m.first, m.second);
        // The folder is named after the serial and emptied first, so imports within one test need
        // different serials: "90110005" gives archive-90110005/90110005.sonivo, and a second
        // import with that serial would delete the first archive.
        const auto archive = emptySetupFolder ("archive-" + serial).getChildFile (serial + ".sonivo");
        ASSERT_TRUE (tree.writeTo (archive));
        // The cast to a reference throws std::bad_cast if the instance's library is of another
        // type, so there is no null to check.
        auto& database = dynamic_cast<SonivoLibraryDatabase&> (*instance ().sampleLibrary);
        std::atomic<double> progress{0.0};
        // The result is a variant, and the juce::int64 alternative is the one that counts as
        // success here.
        ASSERT_TRUE (std::holds_alternative<juce::int64> (database.addSoundbank (archive, progress)));
        // The tests read row counts and titles straight after the import, so the list is reloaded
        // before this returns.
        database.reloadSoundbankList ();
    }

    // Searches the component tree anew on each call and gives null when no dialog is up. Don't
    // keep the pointer across a command or a message pump, since either can delete the dialog.
    SetupDialogComponent* shownDialog () { return findDescendant<SetupDialogComponent> (main ()); }
};

TEST_F (PlayerSetupCommands, EachSetupCommandOpensItsPageOverTheMainView)
{
    // Makes sure that the library has a row 0, whose name cell is read below.
    importSoundbank ("Page Bank", "90110001", {{"Loops/a.wav", toneWav (220.0, 0.1)}});
    const struct
    {
        juce::CommandID id;
        const char* page;
    } cases[] = {
        {Target::setup, "Soundbanks"},
        {Target::audio, "Soundbanks"}, // the player has no device manager: no "Audio" page
        {Target::preferences, "Preferences"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        ASSERT_TRUE (run (c.id));
        auto* dialog = shownDialog ();
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->isShowing ());
        EXPECT_EQ (dialog->tabs->getCurrentTabName (), c.page);
        // The tabs are the same whichever command opened the dialog; only the current one differs.
        EXPECT_EQ (dialog->tabs->getTabNames (),
                   juce::StringArray ({"Setup", "Soundbanks", "Preferences"}));
        EXPECT_EQ (dialog->audioPage, nullptr);
        // The soundbank page lists the instance's own library.
        EXPECT_EQ (dialog->soundbankPage->getTable ()->getNumRows (),
                   instance ().sampleLibrary->getNumSoundbanks ());
        EXPECT_EQ (dialog->soundbankPage->getModel ()->getCellText (0, SoundbankTableModel::nameColumn).isNotEmpty (), true);

        // The close button reaches "Hide Overlay" through the instance's command manager.
        dialog->closeButton->triggerClick ();
        // triggerClick only posts the click, so the dialog goes away once messages have run. The
        // dialog pointer is dead after this line, and the next round fetches a new one.
        EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([this] { return shownDialog () == nullptr; }, 3000));
    }
}

TEST_F (PlayerSetupCommands, ASecondSetupCommandReplacesTheShownDialog)
{
    ASSERT_TRUE (run (Target::preferences));
    // A SafePointer, because the next command deletes this dialog and a plain pointer could not
    // show that.
    juce::Component::SafePointer<SetupDialogComponent> first (shownDialog ());
    ASSERT_NE (first.getComponent (), nullptr);
    ASSERT_TRUE (run (Target::setup));
    // Checked without pumping messages: the old dialog has to be gone by the time the command
    // returns, not some time later.
    EXPECT_EQ (first.getComponent (), nullptr);
    auto* second = shownDialog ();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->tabs->getCurrentTabName (), "Soundbanks");
}

TEST_F (PlayerSetupCommands, ManageSoundbanksShowsTheInstancesLibraryInAModalWindowThatEscapeCloses)
{
    importSoundbank ("Manager Bank", "90110002", {{"Loops/m.wav", toneWav (330.0, 0.1)}});
    // The initial values are the opposite of what is expected, or impossible such as -1 rows, so
    // the checks fail if the lambda below never gets to fill them in.
    struct Seen
    {
        juce::String title;
        juce::Colour background;
        bool resizable = false, nativeTitleBar = true, cornerResizer = false;
        juce::Rectangle<int> pageBounds;
        int rows = -1;
        bool pageShown = false;
    } seen;
    juce::Component::SafePointer<SoundbanksConfigComponent> page;
    // Posted before the command runs, since the command blocks in the window's modal loop and the
    // lambda is executed from inside that loop. Capturing the locals by reference works because
    // they outlive the command.
    juce::MessageManager::callAsync ([&]
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent ());
        if (window == nullptr)
        {
            // Closes whatever else is modal, so that the command returns and the checks fail
            // instead of the test hanging.
            if (auto* modal = juce::Component::getCurrentlyModalComponent ())
                modal->exitModalState (0);
            return;
        }
        seen.title = window->getName ();
        seen.background = window->getBackgroundColour ();
        seen.resizable = window->isResizable ();
        seen.nativeTitleBar = window->isUsingNativeTitleBar ();
        seen.cornerResizer = findDescendant<juce::ResizableCornerComponent> (*window) != nullptr;
        page = dynamic_cast<SoundbanksConfigComponent*> (window->getContentComponent ());
        if (page != nullptr)
        {
            seen.pageBounds = page->getBounds ();
            seen.rows = page->getTable ()->getNumRows ();
            seen.pageShown = page->isShowing ();
        }
        // Comes last because the key closes the window that the lines above read from. The call
        // goes through the Component base, where keyPressed is public, and still reaches the
        // window's own override.
        static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    });
    EXPECT_TRUE (run (Target::manageSoundbanks));

    EXPECT_EQ (seen.title, "Manage Soundbanks");
    EXPECT_EQ (seen.background, juce::Colour (0xff0d0d0d));
    EXPECT_TRUE (seen.resizable);
    EXPECT_TRUE (seen.cornerResizer);
    EXPECT_FALSE (seen.nativeTitleBar);
    EXPECT_EQ (seen.pageBounds.getWidth (), 650);
    EXPECT_EQ (seen.pageBounds.getHeight (), 300);
    EXPECT_TRUE (seen.pageShown);
    EXPECT_EQ (seen.rows, instance ().sampleLibrary->getNumSoundbanks ());
    // Rules out that the comparison above holds merely because both sides are zero.
    EXPECT_GE (seen.rows, 1);
    // Closed by Escape, and the page went with the window.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent (), nullptr);
    EXPECT_EQ (page.getComponent (), nullptr);
}

TEST_F (PlayerSetupCommands, ExportWavFromTheSetupDialogWritesTheSoundbankTreeIntoTheChosenFolder)
{
    // Different in pitch and length, so that two files written under each other's names would fail
    // the byte comparison at the end.
    const auto loop = toneWav (110.0, 0.2), hit = toneWav (880.0, 0.05);
    importSoundbank ("Export Bank", "90110003",
                     {{"Loops/Bass/loop_1.wav", loop}, {"Hits/hit.wav", hit}});
    const auto target = emptySetupFolder ("export-target");
    // An existing file of the same name is replaced.
    const auto old = target.getChildFile ("Export Bank/Hits/hit.wav");
    // create also makes the missing parent folders, so the export meets an existing "Export
    // Bank/Hits" as well as an existing file.
    ASSERT_TRUE (old.create ());
    ASSERT_TRUE (old.replaceWithText ("an older file"));

    ASSERT_TRUE (run (Target::setup));
    auto* dialog = shownDialog ();
    ASSERT_NE (dialog, nullptr);
    auto& page = *dialog->soundbankPage;
    int row = -1;
    for (int i = 0; i < page.getTable ()->getNumRows (); ++i)
        if (page.getModel ()->getCellText (i, SoundbankTableModel::nameColumn) == "Export Bank")
            row = i;
    // The row is looked up by title because the position of the new soundbank in the table is not
    // assumed; -1 means that it was not listed.
    ASSERT_GE (row, 0);
    page.getTable ()->selectRow (row);
    ASSERT_TRUE (page.getExportButton ()->isEnabled ());

    // The answer has to be queued before the button is pressed, as the chooser is answered during
    // the call below.
    platform.answers.push_back ({target});
    // Called directly instead of through triggerClick, so the export has finished when it returns
    // and the files can be read without pumping messages.
    page.buttonClicked (page.getExportButton ());

    ASSERT_EQ (platform.requests.size (), 1u);
    EXPECT_EQ (platform.requests[0].title, "Select target location for exporting soundbank 'Export Bank'");
    EXPECT_TRUE (platform.requests[0].chooseFolders);
    const struct
    {
        const char* path;
        const juce::MemoryBlock& bytes;
    } expected[] = {{"Export Bank/Loops/Bass/loop_1.wav", loop}, {"Export Bank/Hits/hit.wav", hit}};
    // Two members went into the soundbank and one of them replaces the old hit.wav. A third file
    // would mean that something else, such as Info.plist, was exported too.
    EXPECT_EQ (target.findChildFiles (juce::File::findFiles, true).size (), 2);
    for (const auto& e : expected)
    {
        juce::MemoryBlock written;
        EXPECT_TRUE (target.getChildFile (e.path).loadFileAsData (written)) << e.path;
        EXPECT_TRUE (written == e.bytes) << e.path;
    }
}

TEST_F (PlayerSetupCommands, ACancelledExportFolderChooserWritesNothing)
{
    importSoundbank ("Quiet Bank", "90110004", {{"Loops/q.wav", toneWav (440.0, 0.1)}});
    ASSERT_TRUE (run (Target::setup));
    auto* dialog = shownDialog ();
    ASSERT_NE (dialog, nullptr);
    auto& page = *dialog->soundbankPage;
    page.getTable ()->selectRow (0);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Counts over the whole home folder, so a file written to an unexpected place is noticed too.
    // Comparing with the count from before keeps files of other tests out of the result.
    const auto before = home.findChildFiles (juce::File::findFiles, true, "*.wav").size ();
    page.buttonClicked (page.getExportButton ()); // no answer queued: cancelled
    // Shows that the chooser was really asked; without this, an export button that did nothing
    // would pass as well.
    EXPECT_EQ (platform.requests.size (), 1u);
    EXPECT_EQ (home.findChildFiles (juce::File::findFiles, true, "*.wav").size (), before);
}

TEST_F (PlayerSetupCommands, TheSoundbankPageAsksForTheAgreementInAcceptanceMode)
{
    ASSERT_TRUE (run (Target::setup));
    auto* dialog = shownDialog ();
    ASSERT_NE (dialog, nullptr);
    auto& page = *dialog->soundbankPage;

    // Each case: the button pressed in the agreement, then the answer to the question after it.
    const struct
    {
        const char* agreementButton;
        const char* questionButton; // null: no question expected
        bool accepted;
    } cases[] = {
        {"OK", "YES", true},
        {"OK", "NO", false},
        {"CANCEL", nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.agreementButton) + " " + (c.questionButton ? c.questionButton : "-"));
        juce::String headline, text;
        bool cancelShown = false;
        int dialogsSeen = 0;
        // Created anew for each case, so it starts with no remembered window. It is declared after
        // the variables its handler captures and is therefore destroyed, and its timer stopped,
        // before they go.
        EachModalOnce answer ([&] (juce::Component& modal)
        {
            ++dialogsSeen;
            if (auto* agreement = findDescendant<LicenseAgreementComponent> (modal))
            {
                headline = agreement->headline.getText ();
                text = agreement->textEditor.getText ();
                cancelShown = agreement->cancelButton.isShowing ();
                if (auto* button = findTextButton (*agreement, c.agreementButton))
                    return button->triggerClick ();
            }
            else if (c.questionButton != nullptr)
                if (auto* button = findTextButton (modal, c.questionButton))
                    return button->triggerClick ();
            // Reached when the wanted button is missing or a question appears that the case does
            // not expect. Closing the dialog lets the blocked call return, and the checks below
            // then report the failure.
            tarvon::DialogBase::exitEnclosingDialog (&modal, -1);
        });
        juce::StringArray out;
        // Returns only after the agreement and any question have been answered; out starts empty,
        // so a refusal must leave it that way.
        SoundbanksConfigComponent::confirmLicenseAgreement (page, {"a.sonivo"}, out);

        EXPECT_EQ (headline, "Please review the license agreement for the soundbanks being added");
        EXPECT_EQ (text, productContent::getAgreementText ());
        EXPECT_TRUE (cancelShown);
        // "OK" leads to the agreement and then the question, which makes 2; "CANCEL" ends at the
        // agreement, which makes 1.
        EXPECT_EQ (dialogsSeen, c.questionButton != nullptr ? 2 : 1);
        EXPECT_EQ (out, c.accepted ? juce::StringArray ({"a.sonivo"}) : juce::StringArray ());
        // Lets messages still queued from the closed dialogs run before the next case starts to
        // watch for modal components.
        sonivo::test::pumpMessagesFor (20);
    }
}

TEST_F (PlayerSetupCommands, RemoveInTheSoundbankManagerAsksItsQuestionsInWindowsOfTheirOwn)
{
    importSoundbank ("Keep Bank", "90110005", {{"Loops/k.wav", toneWav (220.0, 0.1)}});
    importSoundbank ("Gone Bank", "90110006", {{"Loops/g.wav", toneWav (440.0, 0.1)}});
    auto& library = *instance ().sampleLibrary;
    const int before = library.getNumSoundbanks ();

    // The manager window, when it first comes up: select the row of "Gone Bank" and press
    // REMOVE, then close the manager once the removal has run. The removal question is
    // answered "Yes", the one about deleting the files "No"; the progress window is left to
    // itself and anything else shown is closed, which fails the expectations below.
    int managerShown = 0, questions = 0, questionsOnDesktop = 0;
    EachModalOnce answer ([&] (juce::Component& modal)
    {
        if (auto* window = dynamic_cast<juce::DialogWindow*> (&modal))
        {
            auto* page = dynamic_cast<SoundbanksConfigComponent*> (window->getContentComponent ());
            if (page == nullptr)
                return window->exitModalState (0);
            // The manager becomes the modal component again after each question on top of it has
            // closed, and the timer then reports it again. Only the first time may start a
            // removal.
            if (++managerShown > 1)
                return;
            for (int row = 0; row < library.getNumSoundbanks (); ++row)
                if (library.getSoundbank (row)->getTitle () == "Gone Bank")
                    page->getTable ()->selectRow (row);
            juce::Component::SafePointer<juce::Component> manager (window);
            juce::Component::SafePointer<SoundbanksConfigComponent> shownPage (page);
            // Posted so that the timer callback can return first: buttonClicked waits for the
            // answers to its questions, and it is this same timer that gives them. The
            // SafePointers cover a window that has gone by the time the message runs.
            juce::MessageManager::callAsync ([manager, shownPage]
            {
                if (shownPage != nullptr && shownPage->getRemoveButton ()->isEnabled ())
                    static_cast<juce::Button::Listener*> (shownPage.getComponent ())
                        ->buttonClicked (shownPage->getRemoveButton ());
                // Runs after buttonClicked has returned, or at once if REMOVE was disabled. Either
                // way the manager closes and the command that the test is waiting in comes back.
                if (manager != nullptr)
                    manager->exitModalState (0);
            });
            return;
        }
        if (auto* dialog = dynamic_cast<tarvon::ChoiceDialog*> (&modal))
        {
            ++questions;
            // On the desktop means that the question has a window of its own and is not a child
            // drawn inside another component.
            if (dialog->isOnDesktop ())
                ++questionsOnDesktop;
            // The answer depends on the order of the questions: the first confirms the removal,
            // and later ones get "No". If the button is not found, control falls through to the
            // check below.
            if (auto* button = findTextButton (*dialog, questions == 1 ? "Yes" : "No"))
                return button->triggerClick ();
        }
        if (dynamic_cast<juce::AlertWindow*> (&modal) == nullptr)
            modal.exitModalState (0);
    });
    run (Target::manageSoundbanks);

    EXPECT_EQ (questions, 2);
    EXPECT_EQ (questionsOnDesktop, 2);
    // Exactly one soundbank fewer, and the loop below makes sure that it was the selected one that
    // went.
    EXPECT_EQ (library.getNumSoundbanks (), before - 1);
    for (int row = 0; row < library.getNumSoundbanks (); ++row)
        EXPECT_NE (library.getSoundbank (row)->getTitle (), "Gone Bank");
}
