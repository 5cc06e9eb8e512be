/*
 * Tests the pool overlay that the filter bar shows in the main view while the VIVARO selection
 * mode is on. The fixture connects a real filter bar to a host that puts the overlay's section
 * into a window, then the tests switch the mode flags, trigger menu callbacks and type into the
 * combo box's label. Results are read from the overlay's components and from the library. Much of
 * the work arrives through the message queue, so messages must be pumped between an action and its
 * check, and components must be looked up again once the overlay has been rebuilt.
 */
#include "controllable/toolbox/ControllableComponentConnector.h"
#include "engine/settings/SonivoSettings.h"
#include "tests/library/LibraryObjectFixture.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/WindowTestSupport.h"
#include "tests/ui/browser/BrowserFixture.h"
#include "ui/browser/LibraryFilterArea.h"
#include "ui/browser/VivaroPoolOverlay.h"
#include "ui/foundation/toolkit/ChoiceDialog.h"

namespace
{
/** Every label and button text of a component tree, depth first. */
juce::StringArray textsOf (juce::Component& component)
{
    // Empty texts are kept, so when the list is joined an icon button leaves an empty place
    // between two bars.
    juce::StringArray texts;
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        texts.add (label->getText ());
    if (auto* button = dynamic_cast<juce::Button*> (&component))
        texts.add (button->getButtonText ());
    for (auto* child : component.getChildren ())
        texts.addArray (textsOf (*child));
    return texts;
}

/** The main view's side of the overlay: a window whose overlay layer hosts what is shown. */
struct OverlayHost : public browserTest::ScriptedHost
{
    using ScriptedHost::ScriptedHost;

    void showOverlay (tarvon::Layout::Section* section, int placement, bool dimWholeView) override
    {
        // Recorded as "placement/dim": placement 10 without dimming becomes "10/0".
        shows.add (juce::String (placement) + "/" + juce::String ((int) dimWholeView));
        // The content root is made anew first, so the section goes into a fresh one and not beside
        // an overlay shown earlier. The bounds come last, when the section is in place.
        overlayRoot.createContentRoot ();
        overlayRoot.setHostComponent (&window);
        if (auto* content = overlayRoot.getContent ())
            content->addSection (section);
        overlayRoot.rootSection.setBounds (window.getLocalBounds ());
    }

    void clearOverlay () override
    {
        ++clears;
        overlayRoot.createContentRoot ();
        overlayRoot.setHostComponent (nullptr);
    }

    /** The overlay section while one is shown. */
    tarvon::Layout::Section* overlay ()
    {
        // Whether an overlay is shown is judged by its layout component being a child of the
        // window, since a content root also exists after clearOverlay.
        if (overlayRoot.layoutComponent.getParentComponent () != &window)
            return nullptr;
        auto* content = overlayRoot.getContent ();
        return content != nullptr ? content->findSection ("Overlay") : nullptr;
    }

    // Declared before the layout root, so it is destroyed after it: the layout component never
    // outlives the window it sits in.
    windowTest::Window window{ { 40, 40, 900, 600 } };
    tarvon::Layout::LayoutRoot overlayRoot;
    juce::StringArray shows;
    int clears = 0;
};

/** A connected filter bar over a real library, whose host shows the overlay in a window. */
class VivaroOverlay : public browserTest::PlayerInstanceFixture
{
protected:
    VivaroOverlay ()
    {
        // The settings object is shared by all tests, and the help test leaves this value true.
        // Without the reset, tests running after it would start with the help rows hidden.
        SonivoSettings::getInstance ()->vivroPoolOverlayHelpWasClosedOnce.value.set (false);
        area.setSize (1000, 40);
        area.connect (*connector, host);
        // Accepts every dialog at once and keeps its texts, so a test can check which messages
        // appeared.
        host.onDialog = [this] (tarvon::DialogBase& dialog)
        {
            dialogs.add (textsOf (dialog).joinIntoString ("|"));
            return 1;
        };
    }

    // Takes the overlay out of the window and lets waiting messages run while the host, the filter
    // bar and the connector still exist. The members are destroyed only after this body.
    ~VivaroOverlay () override
    {
        host.clearOverlay ();
        sonivo::test::pumpMessagesFor (20);
    }

    /** Sets a flag and lets its message-thread listeners run. */
    static void setFlag (tvnControllableHandle::BoolParamDefHandle& flag, bool on)
    {
        flag.value.set (on);
        sonivo::test::pumpMessagesFor (30);
    }
    void setVivaro (bool on) { setFlag (vivaroSelection, on); }
    void setBrowserOnly (bool on) { setFlag (browserOnlyMode (), on); }

    // Looked up on every call because switching a mode replaces the overlay and its combo box, so
    // do not keep the reference across such a switch. It throws because a gtest ASSERT can only be
    // used in a function that returns void.
    juce::ComboBox& comboBox ()
    {
        auto* overlay = host.overlay ();
        if (overlay == nullptr)
            throw std::runtime_error ("no overlay");
        auto* box = dynamic_cast<juce::ComboBox*> (overlay->findSection ("Row3/*/Bottom/*/Left/Box/ComboBox")->getComponent ());
        if (box == nullptr)
            throw std::runtime_error ("no combo box");
        return *box;
    }

    // A JUCE combo box shows its text in a child label but has no accessor for it, so the label is
    // found by its type.
    juce::Label& comboLabel ()
    {
        for (auto* child : comboBox ().getChildren ())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;
        throw std::runtime_error ("no label");
    }

    juce::Label& countLabel ()
    {
        // The overlay must be shown when this is called. The cast to a reference throws if the
        // section holds something other than a label.
        return dynamic_cast<juce::Label&> (*host.overlay ()->findSection ("Row3/*/Bottom/*/Right/Box/Label")->getComponent ());
    }

    /** "text=id" per entry of the menu, the submenus' entries after their title. */
    static juce::StringArray entriesOf (const juce::PopupMenu& menu)
    {
        juce::StringArray entries;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
        {
            auto& item = it.getItem ();
            // A separator becomes "--". A pool is an entry with id 0 whose submenu follows in the
            // same string, as in "Alpha=0 Load=1 Rename=2 Delete=3".
            juce::String entry = item.isSeparator ? juce::String ("--") : item.text + "=" + juce::String (item.itemID);
            if (item.subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next ();)
                    entry << " " << sub.getItem ().text << "=" << sub.getItem ().itemID;
            entries.add (entry);
        }
        return entries;
    }

    /** Triggers a menu entry's callback as the menu does: "Create new pool", or the entry of
        a pool's submenu. Returns the callback's result. */
    bool trigger (const juce::String& pool, const juce::String& entry)
    {
        // An empty pool name searches the top level, any other name searches that pool's submenu.
        // Only the callback runs and no menu is open: true would let JUCE deliver the item's id to
        // the combo box, false would make it deliver 0. A test that needs the id delivered must
        // set it itself.
        for (juce::PopupMenu::MenuItemIterator it (*comboBox ().getRootMenu ()); it.next ();)
        {
            auto& item = it.getItem ();
            if (pool.isEmpty () && item.text == entry)
                return item.customCallback->menuItemTriggered ();
            if (item.subMenu != nullptr && item.text == pool)
                for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next ();)
                    if (sub.getItem ().text == entry)
                        return sub.getItem ().customCallback->menuItemTriggered ();
        }
        throw std::runtime_error ("no entry " + entry.toStdString ());
    }

    /** Ends the label's open editor as Return would with the text typed (or as Escape). */
    void enter (const juce::String& text, bool escape = false)
    {
        // The editor exists only while an input is open, so an entry that starts one has to be
        // triggered first. A failed ASSERT leaves just this helper and not the calling test.
        auto* editor = comboLabel ().getCurrentTextEditor ();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        if (escape)
            editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Gives the callbacks that end the input time to run before the caller looks at the
        // library or the label.
        sonivo::test::pumpMessagesFor (30);
    }

    juce::StringArray poolNames ()
    {
        juce::StringArray names;
        for (auto* pool : library->getVivaroPools ())
            names.add (pool->getName ());
        return names;
    }

    // The host and the flag are declared before the filter bar that uses them, so they outlive it.
    OverlayHost host{ *instance };
    tvnControllableHandle::BoolParamDefHandle vivaroSelection{ viewFlag ("VivaroSelectionOnOff") };
    LibraryFilterArea area;
    tvnControllableToolbox::ControllableComponentConnector::Ptr connector{ new tvnControllableToolbox::ControllableComponentConnector () };
    juce::StringArray dialogs;
};

TEST_F (VivaroOverlay, ShownOnlyWhileTheSelectionModeIsOnOutsideBrowserOnlyModeAndRebuiltWhenThatEnds)
{
    EXPECT_EQ (host.overlay (), nullptr);

    setVivaro (true);
    ASSERT_NE (host.overlay (), nullptr);
    // Placement 10, not dimming the view, and shown exactly once.
    EXPECT_EQ (host.shows, juce::StringArray ({ "10/0" }));
    EXPECT_TRUE (textsOf (host.window).contains ("Active VIVARO Pool"));

    setBrowserOnly (true);
    EXPECT_EQ (host.overlay (), nullptr);
    // The texts must be gone from the window itself, not just from the host's view of the overlay.
    EXPECT_FALSE (textsOf (host.window).contains ("Active VIVARO Pool"));

    setBrowserOnly (false);
    ASSERT_NE (host.overlay (), nullptr);
    // A second show call proves that the overlay was built again when browser-only mode ended.
    EXPECT_EQ (host.shows.size (), 2);

    setVivaro (false);
    EXPECT_EQ (host.overlay (), nullptr);
}

// Goes through the life of two pools: created in the library, listed after its change message,
// loaded, deleted, and finally removed behind the menu's back.
TEST_F (VivaroOverlay, TheMenuListsSavedPoolsButNeverTheWorkingPoolAndTheBoxShowsTheActiveName)
{
    setVivaro (true);
    // Without saved pools only the create entry and the separator are there. The working pool
    // exists but is not listed.
    EXPECT_EQ (entriesOf (*comboBox ().getRootMenu ()), juce::StringArray ({ "Create new pool=1000", "--" }));
    EXPECT_EQ (comboBox ().getText (), "");

    ASSERT_TRUE (library->createVivaroPool ("Alpha", false));
    ASSERT_TRUE (library->createVivaroPool ("Beta", false));
    // Change messages are delivered asynchronously, so the menu is rebuilt only while messages are
    // pumped.
    library->sendChangeMessage ();
    sonivo::test::pumpMessagesFor (30);

    EXPECT_EQ (entriesOf (*comboBox ().getRootMenu ()),
               juce::StringArray ({ "Create new pool=1000", "--", "Alpha=0 Load=1 Rename=2 Delete=3",
                                    "Beta=0 Load=1 Rename=2 Delete=3" }));

    // "Load" lets the menu deliver its id; the change message then shows the pool's name.
    EXPECT_TRUE (trigger ("Beta", "Load"));
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return comboBox ().getText () == "Beta"; }));

    EXPECT_TRUE (trigger ("Alpha", "Delete"));
    sonivo::test::pumpMessagesFor (30);
    EXPECT_EQ (poolNames (), juce::StringArray ({ "Beta" }));
    // The create entry, the separator and "Beta" remain.
    EXPECT_EQ (entriesOf (*comboBox ().getRootMenu ()).size (), 3);

    // A pool gone meanwhile: the library refuses, the menu keeps the id back.
    ASSERT_TRUE (library->removeVivaroPool ("Beta"));
    // No messages were pumped after the removal, so the menu still lists "Beta". Pumping here
    // would rebuild it, and trigger would throw for the missing entry.
    EXPECT_FALSE (trigger ("Beta", "Load"));
    EXPECT_FALSE (trigger ("Beta", "Delete"));
    EXPECT_TRUE (dialogs.isEmpty ());
}

TEST_F (VivaroOverlay, CreatingTakesTheEnteredNameAndATakenNameShowsTheMessageAndChangesNothing)
{
    setVivaro (true);
    // False keeps the id from being delivered: the callback itself has already opened the input in
    // the combo box.
    EXPECT_FALSE (trigger ({}, "Create new pool"));
    EXPECT_TRUE (comboBox ().isTextEditable ());
    enter ("Gamma");
    EXPECT_EQ (poolNames (), juce::StringArray ({ "Gamma" }));
    EXPECT_EQ (library->getActiveVivaroPoolName (), "Gamma");
    EXPECT_FALSE (comboBox ().isTextEditable ());
    // Counts the inputs still open. It must return to 0 after each one, otherwise a leftover would
    // react to the next text.
    EXPECT_EQ (GenericScopedComboBoxInputAction::getNumActive (), 0);
    EXPECT_TRUE (dialogs.isEmpty ());

    // "gamma" differs from the existing pool only in case, "WorkingPool" is the name of the
    // unlisted pool, and the empty name gets the same message as a taken one.
    for (const auto* taken : { "gamma", "WorkingPool", "" })
    {
        SCOPED_TRACE (taken);
        dialogs.clear ();
        trigger ({}, "Create new pool");
        enter (taken);
        EXPECT_EQ (dialogs, juce::StringArray ({ "ATTENTION|This name exits already!|OK" }));
        EXPECT_EQ (poolNames (), juce::StringArray ({ "Gamma" }));
        // After a refusal the label goes back to the name of the active pool instead of keeping
        // the rejected text.
        EXPECT_EQ (comboLabel ().getText (), "Gamma");
    }
}

TEST_F (VivaroOverlay, ARenameToAnEmptyOrTakenNameFailsWithTheMessageAndAFreeNameRenames)
{
    // "Alpha" is renamed while "Beta" is the active pool, so the box has to show "Beta" after
    // every case, including the successful one.
    ASSERT_TRUE (library->createVivaroPool ("Alpha", false));
    ASSERT_TRUE (library->createVivaroPool ("Beta", true));
    setVivaro (true);

    struct Case
    {
        const char* newName;
        bool renamed;
    };
    // The successful rename has to stay last: afterwards there is no "Alpha" entry left for
    // trigger to find.
    for (const auto& c : { Case{ "", false }, Case{ "BETA", false }, Case{ "workingpool", false },
                           Case{ "WorkingPool", false }, Case{ "Alpha Two", true } })
    {
        SCOPED_TRACE (c.newName);
        dialogs.clear ();
        // True, unlike for the create entry, so here the id does reach the combo box.
        EXPECT_TRUE (trigger ("Alpha", "Rename"));
        // The menu then delivers the id, which puts the item's text into the label and so
        // closes its editor; the input opens it again.
        comboBox ().setSelectedId (VivaroPoolUIComponentManager::renameId, juce::dontSendNotification);
        // The editor is opened again by a later message, so the test waits for it. Calling enter
        // too early would find no editor.
        ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return comboLabel ().isBeingEdited (); }));
        // The delivered id has put the entry's own text into the label, which is what the input
        // starts from.
        EXPECT_EQ (comboLabel ().getText (), "Rename");
        enter (c.newName);
        sonivo::test::pumpMessagesFor (30);
        EXPECT_EQ (dialogs.size (), c.renamed ? 0 : 1);
        EXPECT_EQ (poolNames (), c.renamed ? juce::StringArray ({ "Alpha Two", "Beta" })
                                           : juce::StringArray ({ "Alpha", "Beta" }));
        EXPECT_EQ (comboLabel ().getText (), "Beta");
        EXPECT_EQ (GenericScopedComboBoxInputAction::getNumActive (), 0);
    }
}

// Three creates follow one another, and only the last may act. If one of the first two inputs had
// stayed alive, "Delta" would be handled twice, and the second attempt would bring the message
// about a taken name.
TEST_F (VivaroOverlay, AnInputLeftByEscapeOrAnUnchangedTextEndsSoTheNextCreateActsOnce)
{
    ASSERT_TRUE (library->createVivaroPool ("Alpha", true));
    setVivaro (true);
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return comboBox ().getText () == "Alpha"; }));

    trigger ({}, "Create new pool");
    enter ("Typed but dropped", true);
    EXPECT_EQ (GenericScopedComboBoxInputAction::getNumActive (), 0);
    EXPECT_FALSE (comboBox ().isTextEditable ());

    trigger ({}, "Create new pool");
    enter ("Alpha"); // the text shown: no change
    // A JUCE label reports a change only if the text differs from before. The input must therefore
    // also end without such a report, and no message appears although "Alpha" is taken.
    EXPECT_EQ (GenericScopedComboBoxInputAction::getNumActive (), 0);

    trigger ({}, "Create new pool");
    enter ("Delta");
    EXPECT_TRUE (dialogs.isEmpty ()) << dialogs.joinIntoString ("\n");
    EXPECT_EQ (poolNames (), juce::StringArray ({ "Alpha", "Delta" }));
    EXPECT_EQ (poolNames ().size (), 2);

    // The overlay removed while an input is open ends the input with its combo box.
    trigger ({}, "Create new pool");
    // Shows that the input really is open, so the 0 after the overlay is removed means that it was
    // ended.
    EXPECT_EQ (GenericScopedComboBoxInputAction::getNumActive (), 1);
    setVivaro (false);
    EXPECT_EQ (GenericScopedComboBoxInputAction::getNumActive (), 0);
    EXPECT_EQ (poolNames (), juce::StringArray ({ "Alpha", "Delta" }));
}

TEST_F (VivaroOverlay, TheCountFollowsSoundbanksTickedIntoTheWorkingPool)
{
    const auto rock = import (bankB (), "rock.sonivo");
    library->reloadSoundbankList ();
    auto* soundbank = library->findSoundbankById (rock);
    ASSERT_NE (soundbank, nullptr);
    // The expected number is read from the database, so the test does not depend on how many
    // samples the bank holds.
    const auto samples = (int) scalar ("SELECT COUNT(*) FROM Sample WHERE soundBankId=" + juce::String (rock));
    // With no samples the count would be "0" throughout and the steps below could not be told
    // apart.
    ASSERT_GT (samples, 0);

    setVivaro (true);
    // An import puts the new soundbank into the working pool.
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return countLabel ().getText () == juce::String (samples); }));

    library->removeFromCurrentVivaroPool (soundbank);
    // The label follows later through messages, so each step waits for its own text before the
    // next change is made.
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return countLabel ().getText () == "0"; }));

    library->addToCurrentVivaroPool (soundbank);
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return countLabel ().getText () == juce::String (samples); }));
}

TEST_F (VivaroOverlay, ClosingTheHelpHidesItsRowsKeepsThePoolBoxAndLaterOverlaysOpenClosed)
{
    setVivaro (true);
    // Looks up the overlay anew on each call, so it also works for the one built at the end of the
    // test.
    auto shownHelp = [&]
    {
        juce::StringArray shown;
        for (const auto* path : VivaroPoolOverlay::helpSections)
            shown.add (juce::String (path) + (host.overlay ()->findSection (path)->isShown () ? " shown" : " hidden"));
        return shown;
    };
    EXPECT_EQ (shownHelp (), juce::StringArray ({ "Row1 shown", "Row2 shown", "Row3/Top shown", "Row4 shown" }));

    auto* button = dynamic_cast<juce::Button*> (host.overlay ()->findSection ("Row3/Bottom/Box/Right/Button")->getComponent ());
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText (), "?");
    button->triggerClick ();
    // triggerClick is asynchronous in JUCE, so the help is closed only once messages have run. The
    // toggle state going off marks that moment.
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return !button->getToggleState (); }));

    EXPECT_EQ (shownHelp (), juce::StringArray ({ "Row1 hidden", "Row2 hidden", "Row3/Top hidden", "Row4 hidden" }));
    // In the third row only the top part is hidden, so the pool box below it stays usable.
    EXPECT_TRUE (comboBox ().isVisible ());
    EXPECT_TRUE (SonivoSettings::getInstance ()->vivroPoolOverlayHelpWasClosedOnce.value.get ());
    // Read a second time through the parameter of that name, to show that the setting is reachable
    // there with the same value.
    EXPECT_EQ (SonivoSettings::getInstance ()->findParameter ("vivroPoolOverlayHelpWasClosedOnce")->getValue ()->toString (),
               "true");

    // Switching off and on builds a new overlay, which must start from the stored setting. The
    // button found above belonged to the old one and must not be used from here on.
    setVivaro (false);
    setVivaro (true);
    EXPECT_EQ (shownHelp (), juce::StringArray ({ "Row1 hidden", "Row2 hidden", "Row3/Top hidden", "Row4 hidden" }));
}
} // namespace
