/*
 * Runs the player's menu commands against a real open editor and checks what each one leaves
 * behind: menu entries, settings, files, undo history, browser launches, overlays and dialogs. The
 * tests share one fixture, which opens and focuses the editor and connects a menu model to the
 * player instance. Commands go straight to the editor as a command target, while menus are read
 * back as plain lists. Choosers, the browser and message boxes are played by the fixture's
 * platform object: a test queues answers or sets flags before a command, and inspects the recorded
 * requests after it.
 */
#include "controllable/handle/ParamDefHandles.h"
#include "plugin/actions/SaveUserbankAction.h"
#include "plugin/editor/LicenseAgreementComponent.h"
#include "plugin/editor/MainMenuModel.h"
#include "plugin/editor/ProductContent.h"
#include "ui/player/TopBarComponent.h"
#include "ui/player/TutorialOverlay.h"
#include "tests/plugin/EditorTestSupport.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/player/AboutComponent.h"

using sonivo::test::EditorFixture;
using sonivo::test::findDescendant;
using Target = MainApplicationCommandTarget;

namespace
{
/** One entry of a built menu: a command id, a plain item's text, or a separator (id 0). */
struct MenuEntry
{
    int id;
    juce::String text;
    bool ticked;
    bool isSeparator;
};

// Flattens the top level of a menu into copies, so a caller can pass a temporary menu and keep the
// entries after it is gone. Submenus are not descended into.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
    {
        const auto& item = it.getItem ();
        entries.push_back ({item.itemID, item.text, item.isTicked, item.isSeparator});
    }
    return entries;
}

// Calls perform on the target directly instead of going through the command manager, so the result
// is the target's own answer for that id: true when it handled the command, false when it does not
// know it.
bool run (juce::ApplicationCommandTarget& target, juce::CommandID id)
{
    return target.perform (juce::ApplicationCommandTarget::InvocationInfo (id));
}
} // namespace

class PlayerCommands : public EditorFixture
{
protected:
    PlayerCommands ()
    {
        openEditor ();
        // As when the user opens a menu: the editor holds the focus, so the command manager
        // finds it (and its current command names) through the focus chain.
        EXPECT_TRUE (waitForEditorFocus ());
        model.connect (nullptr, &instance ());
    }

    // Runs before the model and the fixture's base are destroyed, so the model lets go of the
    // instance while that still exists.
    ~PlayerCommands () override { model.connect (nullptr, nullptr); }

    MainMenuModel model;
};

// The index passed is 0 for each menu, so the lists can differ only because the model picks a menu
// by its name. An unknown name gives an empty menu.
TEST_F (PlayerCommands, TheMenusHoldTheirCommandsInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<int> ids; // 0: separator
    };
    const Case cases[] = {
        {"Sonivo", {20005, 20008, 0, 20009, 20010, 20013, 20014}},
        {"Help", {20015, 20016, 20011, 20012}},
        {"Nonsense", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto entries = entriesOf (model.getMenuForIndex (0, c.name));
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ (entries.size (), c.ids.size ());
        for (size_t i = 0; i < entries.size (); ++i)
        {
            EXPECT_EQ (entries[i].isSeparator, c.ids[i] == 0) << i;
            EXPECT_EQ (entries[i].id, c.ids[i]) << i;
            if (c.ids[i] != 0)
            {
                // The manager finds the name through the focused editor, which is why the fixture
                // waits for focus first.
                EXPECT_EQ (entries[i].text, instance ().commandManager->getNameOfCommand (c.ids[i]));
            }
        }
    }
    EXPECT_EQ (model.getMenuBarNames (), juce::StringArray ({"Sonivo", "Edit", "Help"}));
    const auto sonivo = entriesOf (model.getMenuForIndex (0, "Sonivo"));
    // Fixed texts as well, since the comparison above would also pass if menu and manager shared a
    // wrong name. Positions count the separator: in 20005, 20008, 0, 20009, 20010, 20013, 20014
    // the entry at 5 is 20013 and the one at 6 is 20014.
    EXPECT_EQ (sonivo[0].text, "Setup");
    EXPECT_EQ (sonivo[5].text, "About Sonivo");
    EXPECT_EQ (sonivo[6].text, "Show License Agreement");
}

TEST_F (PlayerCommands, TheTooltipEntryNamesWhatChoosingItWillDo)
{
    // Sets a known start, so that two toggles go on, off, on and leave the setting as it began.
    // The menu is built anew for each check; entry 1 of Help is command 20016.
    SonivoSettings::getInstance ()->enableTooltips.value.set (true);
    EXPECT_EQ (entriesOf (model.getMenuForIndex (0, "Help"))[1].text, "Hide Tooltips");

    EXPECT_TRUE (run (*editor, Target::toggleTooltips));
    EXPECT_FALSE (SonivoSettings::getInstance ()->enableTooltips.value.get ());
    EXPECT_EQ (entriesOf (model.getMenuForIndex (0, "Help"))[1].text, "Show Tooltips");

    EXPECT_TRUE (run (*editor, Target::toggleTooltips));
    EXPECT_TRUE (SonivoSettings::getInstance ()->enableTooltips.value.get ());
    EXPECT_EQ (entriesOf (model.getMenuForIndex (0, "Help"))[1].text, "Hide Tooltips");
}

TEST_F (PlayerCommands, TheWindowSizeMenuTicksTheCurrentWidthAndChoosingSetsIt)
{
    const juce::StringArray texts{"Small", "Medium", "Large", "Extra Large"};
    // Parallel to the texts above: position 2 pairs "Large" with 672, so with the setting at 672
    // only entry 2 may be ticked.
    const int widths[] = {504, 588, 672, 756};
    auto& setting = SonivoSettings::getInstance ()->guiWidthOnStartup;
    for (int current = 0; current < 4; ++current)
    {
        setting.value.set (widths[current]);
        const auto entries = entriesOf (model.getMenuForIndex (0, "UISize"));
        ASSERT_EQ (entries.size (), 4u);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (entries[(size_t) i].text, texts[i]);
            EXPECT_EQ (entries[(size_t) i].ticked, i == current) << current << " " << i;
        }
    }

    // A width that is not in the list: nothing ticked.
    setting.value.set (420);
    // The check needs a width outside the list, so it runs only if the setting really kept 420 and
    // did not turn it into another value.
    if (setting.value.get () == 420)
    {
        for (const auto& entry : entriesOf (model.getMenuForIndex (0, "UISize")))
            EXPECT_FALSE (entry.ticked) << entry.text;
    }

    // Choosing an item assigns its width, through the item's own action.
    setting.value.set (504);
    // Held in a local because the iterator refers to the menu's own items, which must live until
    // the chosen action has run.
    auto menu = model.getMenuForIndex (0, "UISize");
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
        if (it.getItem ().text == "Extra Large")
            it.getItem ().action ();
    EXPECT_EQ (setting.value.get (), 756);
}

TEST_F (PlayerCommands, CommandsOutsideTheTableAreRefusedAndLeftUndescribed)
{
    // Ids in the gaps and at the edges of the table: 20001 lies just below its first id, 20006
    // between 20005 and 20007, 20017 just above 20016 and 50002 just above 50001.
    for (juce::CommandID id : {0, 20001, 20006, 20017, 50002, 10010})
    {
        EXPECT_FALSE (run (*editor, id)) << id;
        juce::ApplicationCommandInfo info (id);
        // Marker values: if the editor wrote anything into these fields for an unknown id, the
        // comparisons below would show it.
        info.shortName = "untouched";
        info.flags = 7;
        editor->getCommandInfo (id, info);
        EXPECT_EQ (info.shortName, "untouched");
        EXPECT_EQ (info.flags, 7);
    }
    juce::Array<juce::CommandID> all;
    editor->getAllCommands (all);
    // Array equality includes the order, so 20013 and 20014 have to come after 20016 here.
    EXPECT_EQ (all, juce::Array<juce::CommandID> ({20002, 20003, 20004, 20005, 20007, 20008, 20009, 20010,
                                                   20011, 20012, 20015, 20016, 20013, 20014, 50001}));
}

TEST_F (PlayerCommands, ASavedUserbankEndsInXmlAndItsFolderIsRemembered)
{
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // The ending is matched without regard to case and only at the very end of the name. Another
    // extension is kept and .xml added after it, so bank.txt becomes bank.txt.xml.
    const Case cases[] = {
        {"bank", "bank.xml"},
        {"bank.xml", "bank.xml"},
        {"Bank.XmL", "Bank.XmL"},
        {"bank.txt", "bank.txt.xml"},
        {"bank.xml.old", "bank.xml.old.xml"},
    };
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("userbanks");
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        // Each case gets its own numbered folder, because the first two both write bank.xml and
        // the file count below must see one save only.
        const auto folder = base.getChildFile (juce::String (n++));
        folder.createDirectory ();
        platform.saveAnswers.push_back (folder.getChildFile (c.chosen));
        EXPECT_TRUE (run (*editor, Target::saveUserbank));
        ASSERT_FALSE (platform.saveRequests.empty ());
        EXPECT_EQ (platform.saveRequests.back ().title, "Save userbank to XML file");
        EXPECT_EQ (platform.saveRequests.back ().filePatterns, "*.xml");
        // Exactly one file also rules out a second one left under the chosen name, such as
        // bank.txt beside bank.txt.xml.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
        const auto written = folder.getChildFile (c.written);
        ASSERT_TRUE (written.existsAsFile ());
        EXPECT_NE (juce::XmlDocument::parse (written), nullptr);
        EXPECT_EQ (SonivoSettings::getUserbankFolder (), folder);
    }
    base.deleteRecursively ();
}

// No answers are queued, so both choosers come back empty. The commands still return true: a
// cancelled command counts as handled.
TEST_F (PlayerCommands, ACancelledChooserChangesNothingNotEvenTheUserbankFolder)
{
    const auto folderBefore = SonivoSettings::getUserbankFolder ();
    const int transactionsBefore = instance ().undoManager->getNumActionsInCurrentTransaction ();
    for (auto id : {Target::loadUserbank, Target::saveUserbank})
    {
        EXPECT_TRUE (run (*editor, id)) << id;
        EXPECT_EQ (SonivoSettings::getUserbankFolder (), folderBefore);
    }
    EXPECT_EQ (platform.requests.size (), 1u);
    EXPECT_EQ (platform.saveRequests.size (), 1u);
    EXPECT_EQ (platform.requests[0].title, "Load userbank from XML file");
    EXPECT_EQ (platform.requests[0].initialLocation, folderBefore);
    EXPECT_FALSE (instance ().undoManager->canUndo ());
    EXPECT_EQ (instance ().undoManager->getNumActionsInCurrentTransaction (), transactionsBefore);
}

TEST_F (PlayerCommands, ALoadedUserbankIsOneUndoableStepNamedAfterTheFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("loadbank");
    folder.createDirectory ();
    const auto file = folder.getChildFile ("My Bank.xml");
    auto* index = instance ().engine->getControllable ()->findParameter ("editLoopIndex");
    // Writes the current engine state as a valid bank to load. The action is performed directly
    // and not through the undo manager, so the undo description checked below comes from the load.
    ASSERT_TRUE (SaveUserbankAction (instance ().engine.get (), file).perform ());

    // The open chooser is answered with a list of files, the save chooser with a single file.
    platform.answers.push_back ({file});
    EXPECT_TRUE (run (*editor, Target::loadUserbank));
    EXPECT_TRUE (instance ().undoManager->canUndo ());
    EXPECT_EQ (instance ().undoManager->getUndoDescription (), "Load Userbank 'My Bank'");
    EXPECT_EQ (SonivoSettings::getUserbankFolder (), folder);
    EXPECT_NE (index, nullptr);
    folder.deleteRecursively ();
}

TEST_F (PlayerCommands, TheWebCommandsOpenTheirAddressOrShowItWhenNoBrowserStarts)
{
    const juce::CommandID ids[] = {Target::getDemoSoundbanks, Target::buySoundbanksOnline,
                                   Target::onlineManual, Target::videoTutorials};
    juce::StringArray addresses;
    for (auto id : ids)
    {
        const auto address = Target::getWebAddress (id);
        EXPECT_TRUE (address.startsWith ("https://")) << address;
        EXPECT_TRUE (address.contains ("placeholder")) << address;
        addresses.add (address);
    }
    // Compares case-sensitively; four addresses left over means that no two commands share one.
    addresses.removeDuplicates (false);
    EXPECT_EQ (addresses.size (), 4);

    for (bool browserWorks : {true, false})
        for (auto id : ids)
        {
            SCOPED_TRACE (testing::Message () << id << " browser " << browserWorks);
            platform.browserWorks = browserWorks;
            // Both records are cleared for each run, so the counts below belong to this command
            // alone.
            platform.launchedUrls.clear ();
            platform.messageBoxes.clear ();
            // True even when the browser fails to start, since showing the address in a message
            // box also handles the command.
            EXPECT_TRUE (run (*editor, id));
            ASSERT_EQ (platform.launchedUrls.size (), 1);
            EXPECT_EQ (platform.launchedUrls[0], Target::getWebAddress (id));
            if (browserWorks)
                EXPECT_TRUE (platform.messageBoxes.empty ());
            else
            {
                ASSERT_EQ (platform.messageBoxes.size (), 1u);
                EXPECT_EQ (platform.messageBoxes[0].first, "Failed to open default web browser");
                EXPECT_EQ (platform.messageBoxes[0].second,
                           "Please copy&paste the following URL to your browser: " + Target::getWebAddress (id));
            }
        }
}

TEST_F (PlayerCommands, AboutShowsTheBoxAsAnOverlayAndHideOverlayRemovesIt)
{
    EXPECT_TRUE (run (*editor, Target::aboutSonivo));
    auto* about = findDescendant<AboutComponent> (main ());
    ASSERT_NE (about, nullptr);
    EXPECT_TRUE (about->isShowing ());

    EXPECT_TRUE (run (*editor, Target::hideOverlay));
    EXPECT_EQ (findDescendant<AboutComponent> (main ()), nullptr);
    // The overlay layer itself must be detached from the view, not merely emptied of its box.
    EXPECT_EQ (main ().overlayRoot.layoutComponent.getParentComponent (), nullptr);
}

TEST_F (PlayerCommands, TheLicenseAgreementCommandShowsTheStoredTextInViewingMode)
{
    juce::String shownText, shownHeadline;
    // Starts as true so that the final check passes only if the callback really found the
    // agreement and read its button.
    bool cancelShown = true;
    // Posted before the command runs, because the command returns only after its dialog has closed
    // and the callback has to work inside that modal loop. It copies what it needs into locals, as
    // the component no longer exists afterwards. If the agreement is not found, it closes whatever
    // dialog is modal, so that the test fails instead of hanging.
    juce::MessageManager::callAsync ([&]
    {
        if (auto* agreement = findDescendant<LicenseAgreementComponent> (main ()))
        {
            shownText = agreement->textEditor.getText ();
            shownHeadline = agreement->headline.getText ();
            cancelShown = agreement->cancelButton.isShowing ();
            agreement->okButton.triggerClick ();
        }
        else
            tarvon::DialogBase::exitEnclosingDialog (juce::Component::getCurrentlyModalComponent (), -1);
    });
    EXPECT_TRUE (run (*editor, Target::showLicenseAgreement));
    EXPECT_EQ (shownText, productContent::getAgreementText ());
    EXPECT_TRUE (shownText.contains ("PLACEHOLDER"));
    EXPECT_EQ (shownHeadline, "");
    EXPECT_FALSE (cancelShown);
    EXPECT_EQ (findDescendant<LicenseAgreementComponent> (main ()), nullptr); // destroyed after the run
}

namespace
{
/** Counts the changes a parameter reports directly. */
struct ChangeCounter : public tvnControllableAPI::ParameterChangeListener
{
    void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override
    {
        ++changes;
    }
    int changes = 0;
};
} // namespace

TEST_F (PlayerCommands, HideOverlayPulsesTheSelectionSwitchOnlyWhenItIsOn)
{
    // The main view's browser registered the switch.
    auto* registered = dynamic_cast<tvnControllableAPI::ParameterDef*> (
        instance ().engine->getControllable ()->findParameter ("VivaroSelectionOnOff"));
    ASSERT_NE (registered, nullptr);
    // Wraps the definition the editor already registered, so values set here act on the same
    // switch that the command reads.
    tvnControllableHandle::BoolParamDefHandle selection (registered);
    ChangeCounter counter;
    selection.def->addListener (&counter, true);

    struct Case
    {
        bool before;
        int changes;
    };
    // A switch that is on is turned off and on again, giving two changes and the same final value;
    // one that is off is left alone, giving none.
    for (const auto& c : {Case{false, 0}, Case{true, 2}})
    {
        SCOPED_TRACE (c.before);
        selection.value.set (c.before);
        // Reset after the value is set, because setting it may itself report a change.
        counter.changes = 0;
        EXPECT_TRUE (run (*editor, Target::hideOverlay));
        EXPECT_EQ (selection.value.get (), c.before);
        EXPECT_EQ (counter.changes, c.changes);
    }
    // The counter lives on this test's stack while the parameter outlives it, so it has to be
    // removed before the test ends.
    selection.def->removeListener (&counter, true);
}

TEST_F (PlayerCommands, TheTopBarAndTheMenuAreaAskTheMainMenuModel)
{
    auto& bar = *main ().topBar;
    for (auto* source : {bar.menuModel.get (), bar.menuArea->menuModel.get ()})
    {
        // Also catches a missing model, since casting a null pointer gives null, before the menu
        // is asked for.
        ASSERT_NE (dynamic_cast<MainMenuModel*> (source), nullptr);
        std::vector<int> ids;
        for (const auto& entry : entriesOf (source->getMenuForIndex (0, "Help")))
            ids.push_back (entry.id);
        EXPECT_EQ (ids, (std::vector<int>{20015, 20016, 20011, 20012}));
    }
}

TEST_F (PlayerCommands, ShowIntroPutsANewThreePageOverlayOnTopOfTheMainView)
{
    EXPECT_TRUE (run (*editor, Target::showIntro));
    // Turns null when the overlay is deleted, which lets the test see the deletion later without
    // touching the old object.
    juce::Component::SafePointer<juce::Component> first (main ().tutorialOverlay.get ());
    auto* overlay = dynamic_cast<TutorialOverlay*> (first.getComponent ());
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->pages.size (), 3);
    for (const auto& page : overlay->pages)
        EXPECT_EQ (page.getBounds (), juce::Rectangle<int> (3024, 1974));
    EXPECT_EQ (overlay->getBounds (), main ().getLocalBounds ());
    // The last child is the one drawn in front of its siblings.
    EXPECT_EQ (main ().getChildren ().getLast (), overlay);
    EXPECT_TRUE (overlay->isShowing ());

    // Its squares turn the pages.
    auto press = [] (TutorialOverlay& o, juce::Rectangle<int> area)
    {
        windowTest::sendMouse (o, area.getCentre (), windowTest::Mouse::move);
        windowTest::sendMouse (o, area.getCentre (), windowTest::Mouse::down);
        windowTest::sendMouse (o, area.getCentre (), windowTest::Mouse::up);
    };
    press (*overlay, overlay->nextArea);
    EXPECT_EQ (overlay->pageIndex, 1);

    // Showing it again replaces (and deletes) the previous overlay.
    EXPECT_TRUE (run (*editor, Target::showIntro));
    // The raw overlay pointer above is dangling from here on; only the safe pointer may be asked.
    EXPECT_EQ (first.getComponent (), nullptr);
    auto* second = dynamic_cast<TutorialOverlay*> (main ().tutorialOverlay.get ());
    ASSERT_NE (second, nullptr);
    // The first overlay was left on page 1, so page 0 shows that the new one starts afresh.
    EXPECT_EQ (second->pageIndex, 0);

    // The close square takes it off the view once the message loop has run.
    press (*second, second->closeArea);
    // The removal is deferred, so messages are pumped until it happens, for 2000 ms at most.
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return main ().tutorialOverlay == nullptr; }, 2000));
}
