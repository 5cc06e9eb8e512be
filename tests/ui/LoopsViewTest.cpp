/*
 * Exercises selection, menu, commands, layout and info line of the loops view on a live instance.
 * Clicks are built by hand and passed to the view; the outcome is read from its selection, the
 * engine's edit loop, the loops' text parameters and the name of the undo step. Commands either go
 * straight to the view or through the command manager, whose first target is then set and later
 * reset to null. Parameter changes reach the view through the message loop and samples load in the
 * background, so tests pump messages or wait before they look.
 */
#include "tests/support/ScriptedPlatformServices.h"
#include "tests/ui/LoopsViewTestSupport.h"
#include "ui/player/LoopInfoComponent.h"

#include <gtest/gtest.h>

using namespace sonivo::test;

namespace
{
class LoopsViewSelection : public LoopsViewFixture
{
};

TEST_F (LoopsViewSelection, PlainSelectionMakesOneLoopTheEditLoopAndIgnoresIndicesPastTheLoops)
{
    int changes = 0;
    // Lives on the stack, so it has to be removed from the view before the test ends.
    struct Counter : juce::ChangeListener
    {
        int& n;
        explicit Counter (int& count) : n (count) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++n; }
    } counter (changes);
    view->addChangeListener (&counter);

    view->selectLoop (7);
    EXPECT_EQ (selected (), juce::Array<int> ({7}));
    EXPECT_EQ (editLoop (), 7);
    view->selectLoop (12);
    EXPECT_EQ (selected (), juce::Array<int> ({12}));
    EXPECT_EQ (editLoop (), 12);

    // Past the loops: the engine would clamp the edit loop to 71; nothing changes instead.
    view->selectLoop (72);
    // The old selection is dropped all the same; just the edit loop stays at 12. An index of -1
    // acts alike and is how the other tests clear the selection.
    EXPECT_TRUE (selected ().isEmpty ());
    EXPECT_EQ (editLoop (), 12);
    view->selectLoop (-1);
    EXPECT_TRUE (selected ().isEmpty ());
    EXPECT_EQ (editLoop (), 12);
    pumpMessagesFor (20);
    // Change messages are delivered later by the message loop and several may merge into one
    // callback, so the exact number is not fixed.
    EXPECT_GE (changes, 1);
    view->removeChangeListener (&counter);
}

TEST_F (LoopsViewSelection, ModifierClicksAddRemoveAndExtendTheSelection)
{
    // Loops 3, 4, 7 and 9 stay empty and form the gaps that a shift click has to pass over.
    loadLoops ({2, 5, 6, 8, 10});
    // This key is merely the component the events are built on. The index given to
    // handleLoopMouseEvent decides which loop is meant, so one key serves for all clicks.
    auto& key = *view->keyComponents[2];
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier |
                                          juce::ModifierKeys::leftButtonModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier |
                                           juce::ModifierKeys::leftButtonModifier);

    // A loop without a sample is not handled.
    EXPECT_FALSE (view->handleLoopMouseEvent (3, makeLoopClick (key, ctrl)));
    EXPECT_TRUE (selected ().isEmpty ());

    // Ctrl on the only selected loop keeps it.
    view->selectLoop (2);
    EXPECT_TRUE (view->handleLoopMouseEvent (2, makeLoopClick (key, ctrl)));
    EXPECT_EQ (selected (), juce::Array<int> ({2}));
    EXPECT_EQ (editLoop (), 2);

    // Ctrl adds and makes the loop the edit loop; on a selected loop of two it removes it and
    // the first remaining loop becomes the edit loop.
    EXPECT_TRUE (view->handleLoopMouseEvent (5, makeLoopClick (key, ctrl)));
    EXPECT_EQ (selected (), juce::Array<int> ({2, 5}));
    EXPECT_EQ (editLoop (), 5);
    EXPECT_TRUE (view->handleLoopMouseEvent (2, makeLoopClick (key, ctrl)));
    EXPECT_EQ (selected (), juce::Array<int> ({5}));
    EXPECT_EQ (editLoop (), 5);

    // Shift from 10 back to 5 adds 8, 6 and 5 (9 and 7 are empty) and returns false.
    view->selectLoop (10);
    EXPECT_FALSE (view->handleLoopMouseEvent (5, makeLoopClick (key, shift)));
    // The range is walked from the selected loop towards the clicked one, so 5 comes last and ends
    // up as the edit loop.
    EXPECT_EQ (selected (), juce::Array<int> ({10, 8, 6, 5}));
    EXPECT_EQ (editLoop (), 5);

    // Shift skips loops already selected.
    view->selectLoop (2);
    view->addLoopToSelection (6, true, false, true);
    EXPECT_FALSE (view->handleLoopMouseEvent (10, makeLoopClick (key, shift)));
    // Loop 5 has a sample but stays out: the range starts at 6, the loop added last, and not at 2,
    // the first of the selection.
    EXPECT_EQ (selected (), juce::Array<int> ({2, 6, 8, 10}));

    // Shift with an empty selection does nothing.
    view->selectLoop (-1);
    EXPECT_FALSE (view->handleLoopMouseEvent (5, makeLoopClick (key, shift)));
    EXPECT_TRUE (selected ().isEmpty ());
}

TEST_F (LoopsViewSelection, AltClickShowsTheWavelensScreenUnlessDragged)
{
    loadLoops ({4});
    main->updateScreenLayout (SonivoMainComponent::browserBit, true);
    main->updateScreenLayout (SonivoMainComponent::wavelensBit, false);
    // The screen must be hidden before the clicks, or its flag could not show which of them opened
    // it.
    ASSERT_FALSE (main->screenFlags[0]);
    auto& key = *view->keyComponents[4];
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier |
                                         juce::ModifierKeys::leftButtonModifier);

    // The dragged click goes first, because the plain one leaves the flag set.
    EXPECT_FALSE (view->handleLoopMouseEvent (4, makeLoopClick (key, alt, true)));
    EXPECT_FALSE (main->screenFlags[0]);
    EXPECT_TRUE (view->handleLoopMouseEvent (4, makeLoopClick (key, alt)));
    EXPECT_TRUE (main->screenFlags[0]);
    EXPECT_EQ (selected (), juce::Array<int> ({4}));
    EXPECT_EQ (editLoop (), 4);
}

TEST_F (LoopsViewSelection, RightClickShowsTheLoopMenuAndAppliesItsColour)
{
    loadLoops ({6, 9});
    auto& key = *view->keyComponents[9];
    int shownFor = -1;
    // Takes the place of the real menu and returns the chosen item at once; 10101 is the second
    // colour.
    view->showLoopMenu = [&] (LoopsViewComponent& shownView, int loopIndex)
    {
        shownFor = loopIndex;
        // The menu's commands reach this view first.
        EXPECT_EQ (instance->commandManager->getFirstCommandTarget (0), &shownView);
        return 10101;
    };
    // Selects a loop other than the clicked one. The click has to move the selection to 9 before
    // the colour is applied, otherwise loop 6 would be coloured.
    view->selectLoop (6);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (view->handleLoopMouseEvent (9, makeLoopClick (key, right)));
    EXPECT_EQ (shownFor, 9);
    EXPECT_EQ (selected (), juce::Array<int> ({9}));
    EXPECT_EQ (editLoop (), 9);
    EXPECT_EQ (text (9, "colourCode"), "ff009fd4");
    EXPECT_NE (text (6, "colourCode"), "ff009fd4");
    // The click left the view as first command target. Null lets the manager look for a target by
    // itself again.
    instance->commandManager->setFirstCommandTarget (nullptr);

    // On an empty loop no menu is shown.
    shownFor = -1;
    EXPECT_FALSE (view->handleLoopMouseEvent (10, makeLoopClick (key, right)));
    EXPECT_EQ (shownFor, -1);
}

TEST_F (LoopsViewSelection, TheLoopMenuHoldsTheLoopCommandsAndTheKeyColours)
{
    // The 72 keys are split in the middle: 0 to 35 are the lower half, 36 to 71 the upper. The
    // cases sit on both sides of that border, and at 71, the last key.
    const struct
    {
        int firstSelected;
        const char* half;
    } cases[] = {{3, "Lower"}, {35, "Lower"}, {36, "Upper"}, {71, "Upper"}};
    // As while the context menu shows: the view is the first command target.
    instance->commandManager->setFirstCommandTarget (view);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.firstSelected);
        view->selectLoop (c.firstSelected);
        const auto menu = view->buildLoopMenu ();
        juce::StringArray titles;
        // One list of id and text for each top-level item, in menu order, so whole submenus can be
        // compared below.
        std::vector<std::vector<std::pair<int, juce::String>>> submenus;
        for (juce::PopupMenu::MenuItemIterator top (menu); top.next ();)
        {
            const auto& item = top.getItem ();
            titles.add (item.text);
            // Stops the test here, because the submenu is dereferenced below.
            ASSERT_NE (item.subMenu, nullptr) << item.text;
            submenus.emplace_back ();
            for (juce::PopupMenu::MenuItemIterator inner (*item.subMenu); inner.next ();)
                submenus.back ().emplace_back (inner.getItem ().itemID, inner.getItem ().text);
        }
        EXPECT_EQ (titles, juce::StringArray ({"Clear", "Export", "Show", "Key Settings", "Colour"}));
        ASSERT_EQ (submenus.size (), 5u);
        // Of the compared texts just the keyboard half depends on the selection.
        const std::vector<std::pair<int, juce::String>> clear{
            {10010, "Clear Selected Keys"},
            {10011, juce::String ("Clear ") + c.half + " Keyboard"},
            {10012, "Clear All"}};
        EXPECT_EQ (submenus[0], clear);
        EXPECT_EQ (submenus[1], (std::vector<std::pair<int, juce::String>>{
                                    {10020, "Export Original"}, {10021, "Export Modified"}}));
        EXPECT_EQ (submenus[2], (std::vector<std::pair<int, juce::String>>{{10030, "Sample in Browser"}}));
        EXPECT_EQ (submenus[3], (std::vector<std::pair<int, juce::String>>{
                                    {10040, "Copy Settings"}, {10041, "Paste Settings"}}));
        // The colour items have consecutive ids from 10100 to 10104, the same numbers that
        // applyColourMenuResult takes.
        ASSERT_EQ (submenus[4].size (), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (submenus[4][(size_t)i].first, 10100 + i);
    }
    instance->commandManager->setFirstCommandTarget (nullptr);
}

TEST_F (LoopsViewSelection, TheExportCommandsExportTheSelectedKeys)
{
    sonivoTest::ScriptedPlatformServices platform;
    // Declared after platform and therefore destroyed before it, so the override is gone while the
    // object it was given still exists.
    const tarvon::PlatformServices::ScopedOverride platformOverride (platform);
    auto exportFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile ("view-exports");
    exportFolder.deleteRecursively ();
    SonivoSettings::getPropertiesFile ().setValue ("exportFolder", exportFolder.getFullPathName ());
    loadLoops ({1, 4});
    instance->commandManager->setFirstCommandTarget (view);

    // Each case selects first, first + 1 and first + 2, and key 1 as well when it starts at 4.
    // Samples are on keys 1 and 4, which gives one file or two. A file is revealed when the first
    // selected key has a sample: key 0 is empty, so its case reveals nothing although key 1 is
    // exported.
    const struct
    {
        int command;
        int first;
        int files;
        bool revealed;
    } cases[] = {
        {10021, 0, 1, false}, // of keys 0, 1, 2 only the second holds a sample
        {10020, 0, 1, false},
        {10020, 4, 2, true},  // keys 4, 5, 6 then 1: the first is revealed
        {10021, 4, 2, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.command) + " from " + juce::String (c.first));
        // The folder and the list of revealed files are emptied for each case, so the counts below
        // belong to that case alone.
        exportFolder.deleteRecursively ();
        exportFolder.createDirectory ();
        platform.revealed.clear ();
        view->selectLoop (c.first);
        view->addLoopToSelection (c.first + 1, false, false, false);
        view->addLoopToSelection (c.first + 2, false, false, false);
        // Key 1 is lower than 4 but is added last, so revealing the file of key 4 shows that the
        // order of selection counts.
        if (c.first == 4)
            view->addLoopToSelection (1, false, false, false);
        // False asks for a synchronous call: the export has finished on return and its files can
        // be counted.
        EXPECT_TRUE (instance->commandManager->invokeDirectly (c.command, false));
        const auto files = exportFolder.findChildFiles (juce::File::findFiles, false, "*");
        EXPECT_EQ (files.size (), c.files);
        EXPECT_EQ (platform.revealed.size (), c.revealed ? 1 : 0);
        // The size is tested again because a failed EXPECT does not stop the test, and the index
        // below needs an entry.
        if (c.revealed && platform.revealed.size () == 1)
        {
            EXPECT_TRUE (platform.revealed[0].getFileName ().startsWith ("loop4"));
        }
    }
    instance->commandManager->setFirstCommandTarget (nullptr);
}

TEST_F (LoopsViewSelection, AnOutsideEditLoopReplacesTheSelection)
{
    view->selectLoop (3);
    view->addLoopToSelection (9, true, false, true);
    editLoopIndex ()->getValue ()->setAsInt (9); // inside the selection: kept
    // The view hears of the new edit loop through the message loop; without pumping, the check
    // would see the old selection in any case.
    pumpMessagesFor (30);
    EXPECT_EQ (selected (), juce::Array<int> ({3, 9}));
    editLoopIndex ()->getValue ()->setAsInt (20);
    pumpMessagesFor (30);
    EXPECT_EQ (selected (), juce::Array<int> ({20}));
}

TEST_F (LoopsViewSelection, TriggerPlayModeStartsEverySelectedLoop)
{
    loadLoops ({1, 3, 5});
    // Pulls blocks from the engine during the test. Triggering is observed after eight more of
    // them, once the audio side has had time to act on it.
    AudioCallbackThread audio (*engine->getAudioSource (), SonivoEngine::outputChannels);
    view->selectLoop (1);
    view->addLoopToSelection (3, true, false, true);
    auto* playMode = engine->getControllable ()->findParameter ("master.triggerPlayMode");
    playMode->getValue ()->setAsBool (true);
    pumpMessagesFor (30);
    audio.waitForBlocks (8);
    EXPECT_TRUE (engine->getLoop (1)->isTriggered ());
    EXPECT_TRUE (engine->getLoop (3)->isTriggered ());
    // Loop 5 has a sample too but is not selected, so the command does not simply start whatever
    // is loaded.
    EXPECT_FALSE (engine->getLoop (5)->isTriggered ());
}

class LoopsViewCommands : public LoopsViewFixture
{
protected:
    // Goes past the command manager, which would refuse a disabled command. A test can thus see
    // how perform itself answers.
    bool invoke (int id)
    {
        juce::ApplicationCommandTarget::InvocationInfo info (id);
        return view->perform (info);
    }
    juce::ApplicationCommandInfo infoFor (int id)
    {
        juce::ApplicationCommandInfo info (id);
        view->getCommandInfo (id, info);
        return info;
    }
};

TEST_F (LoopsViewCommands, ListsItsCommandsWithTheirTextsAndDisabledStates)
{
    juce::Array<juce::CommandID> all;
    view->getAllCommands (all);
    // The comparison includes the order, with 10021 before 10020. The load commands 10000 and
    // 10001 are not listed, although getCommandInfo describes them below.
    EXPECT_EQ (all, juce::Array<juce::CommandID> ({10010, 10011, 10012, 10013, 10014, 10021,
                                                   10020, 10030, 10040, 10041}));
    struct Case
    {
        int id;
        const char* name;
        const char* description;
    };
    // This test has selected nothing so far, and 10011 then names the lower half.
    for (const auto& c : std::vector<Case>{
             {10000, "Load Sample", "Map a single sample from the file system to the current loop"},
             {10001, "Load Folder", "Map all samples in a folder, beginning at the selected loop"},
             {10010, "Clear Selected Keys", "Unload sample from the selected key (s) and reset all parameters"},
             {10011, "Clear Lower Keyboard", "Unload all samples from the lower or upper keyboard"},
             {10012, "Clear All", "Unload all samples from the keyboard"},
             {10013, "Normal", "Randomly loads samples based on a narrow instrument group"},
             {10014, "Wide", "Randomly loads samples based on a narrow instrument group"},
             {10020, "Export Original", "Export the original samples from the soundbank (not stretched or modified in any way)"},
             {10021, "Export Modified", "Export the sample with loop range and all parameters applied"},
             {10030, "Sample in Browser", "Reveals the location of this sample in the library"},
             {10040, "Copy Settings", "Copies parameter values of the selected key"},
             {10041, "Paste Settings", "Applies the previously copied parameters to all selected keys"}})
    {
        const auto info = infoFor (c.id);
        EXPECT_EQ (info.shortName, juce::String (c.name)) << c.id;
        EXPECT_EQ (info.description, juce::String (c.description)) << c.id;
        EXPECT_TRUE (info.categoryName.isEmpty ());
        EXPECT_TRUE (info.defaultKeypresses.isEmpty ());
    }

    auto disabled = [&] (int id) { return (infoFor (id).flags & juce::ApplicationCommandInfo::isDisabled) != 0; };
    // Loop 40 lies past 35, so the same command now names the upper half.
    view->selectLoop (40);
    EXPECT_EQ (infoFor (10011).shortName, "Clear Upper Keyboard");
    EXPECT_FALSE (disabled (10030));
    EXPECT_FALSE (disabled (10040));
    EXPECT_TRUE (disabled (10041)); // nothing copied yet
    // With two keys selected, revealing and copying are disabled, as they work on a single key;
    // clearing takes any number.
    view->addLoopToSelection (41, true, false, true);
    EXPECT_TRUE (disabled (10030));
    EXPECT_TRUE (disabled (10040));
    EXPECT_FALSE (disabled (10010));

    // Registered with the command manager, 10011 included.
    EXPECT_NE (instance->commandManager->getCommandForID (10011), nullptr);
}

TEST_F (LoopsViewCommands, ClearCommandsNameTheirUndoSteps)
{
    loadLoops ({0, 1, 2, 36, 71});
    auto& undo = undoManager ();

    view->selectLoop (2);
    ASSERT_TRUE (invoke (10010));
    // A single key is named by its note, here D1 for loop 2. Several keys are counted instead, as
    // in "Clear 3 keys" below.
    EXPECT_EQ (undo.getUndoDescription (), "Clear key D1");
    EXPECT_FALSE (engine->loopHasSample (2));
    // Clearing also empties the selection, so each later step that needs one selects again.
    EXPECT_TRUE (selected ().isEmpty ());
    undo.undo ();
    // Undo has to load the sample again, which takes time. The clear above needed no wait: its
    // effect is visible in the engine at once.
    ASSERT_TRUE (waitUntilSettled (2));
    EXPECT_TRUE (engine->loopHasSample (2));

    view->selectLoop (0);
    view->addLoopToSelection (1, true, false, true);
    view->addLoopToSelection (2, true, false, true);
    ASSERT_TRUE (invoke (10010));
    EXPECT_EQ (undo.getUndoDescription (), "Clear 3 keys");
    for (int i : {0, 1, 2})
        EXPECT_FALSE (engine->loopHasSample (i)) << i;

    // Only 36 is selected, yet 71 is emptied as well. The selection just tells which half to
    // clear.
    view->selectLoop (36);
    ASSERT_TRUE (invoke (10011));
    EXPECT_EQ (undo.getUndoDescription (), "Clear Upper Keyboard");
    EXPECT_FALSE (engine->loopHasSample (36));
    EXPECT_FALSE (engine->loopHasSample (71));

    // By now each of the loaded loops has been emptied and nothing is selected; the command still
    // succeeds and names a step.
    ASSERT_TRUE (invoke (10012));
    EXPECT_EQ (undo.getUndoDescription (), "Clear All Keys");
}

TEST_F (LoopsViewCommands, CopyAddsNoStepAndPasteNamesItsKeys)
{
    loadLoops ({4});
    // A colour that can be recognised on the target loops after the paste.
    setText (4, "colourCode", "ff009fd4");
    auto& undo = undoManager ();
    // Removes steps left by the preparation, so canUndo () below speaks of the copy alone.
    undo.clearUndoHistory ();
    view->selectLoop (4);
    ASSERT_TRUE (invoke (10040));
    EXPECT_FALSE (undo.canUndo ());

    // The three targets have no samples; the settings must reach them nonetheless.
    view->selectLoop (10);
    view->addLoopToSelection (11, true, false, true);
    view->addLoopToSelection (12, true, false, true);
    ASSERT_TRUE (invoke (10041));
    EXPECT_EQ (undo.getUndoDescription (), "Paste settings to 3 keys");
    for (int i : {10, 11, 12})
        EXPECT_EQ (text (i, "colourCode"), "ff009fd4") << i;
}

TEST_F (LoopsViewCommands, CopyOfAMissingLoopFailsAndLoadsNeedASelection)
{
    // Loop 80 is past the last loop, 71. It is written straight into the list because selectLoop
    // would turn it away.
    view->selection.add (80); // as a caller outside the view could leave it
    EXPECT_FALSE (invoke (10040));
    view->selectLoop (-1);
    int chooserRuns = 0;
    // Accepts whatever arguments the view passes and counts the calls. Without a selection both
    // loads must fail before the user is asked.
    view->chooseFile = [&] (auto&&...) { ++chooserRuns; return juce::File (); };
    EXPECT_FALSE (invoke (10000));
    EXPECT_FALSE (invoke (10001));
    EXPECT_EQ (chooserRuns, 0);
}

TEST_F (LoopsViewCommands, LoadFolderFillsFromTheFirstSelectedLoopToTheLast)
{
    // There are 40 files but only 72 - 50 = 22 loops from 50 to the end, so 18 files find no
    // place. Loading has to stop at loop 71.
    auto wavs = folder.getChildFile ("Forty");
    for (int i = 0; i < 40; ++i)
        writeLoudFirstHalfWav (wavs.getChildFile ("take" + juce::String (i).paddedLeft ('0', 2) + ".wav"), 2205);
    auto& undo = undoManager ();
    undo.clearUndoHistory ();
    view->selectLoop (50);

    // Cancelled: true, nothing changes.
    view->chooseFile = [] (auto&&...) { return juce::File (); };
    EXPECT_TRUE (invoke (10001));
    EXPECT_FALSE (undo.canUndo ());

    // A folder without WAV files: false, no step.
    auto empty = folder.getChildFile ("NoWavs");
    empty.createDirectory ();
    // The folder is not empty, so it is the lack of WAV files that makes the command fail. A
    // cancelled chooser, by contrast, counts as handled and returns true.
    empty.getChildFile ("notes.txt").replaceWithText ("x");
    view->chooseFile = [&] (auto&&...) { return empty; };
    EXPECT_FALSE (invoke (10001));
    EXPECT_FALSE (undo.canUndo ());

    view->chooseFile = [&] (const juce::String& title, const juce::File&, const juce::String&, bool folderWanted)
    {
        EXPECT_EQ (title, "Please select the folder you want to load...");
        EXPECT_TRUE (folderWanted);
        return wavs;
    };
    ASSERT_TRUE (invoke (10001));
    EXPECT_EQ (undo.getUndoDescription (), "Load Folder 'Forty'");
    // Loop 49 lies just below the start and must stay untouched.
    EXPECT_TRUE (text (49, "fileName").isEmpty ());
    // The file names are set as soon as the command returns, while the samples may still be
    // loading. That is why waiting comes in a second loop.
    for (int i = 50; i < 72; ++i)
        EXPECT_TRUE (text (i, "fileName").endsWith (".wav")) << i;
    for (int i = 50; i < 72; ++i)
        ASSERT_TRUE (waitUntilSettled (i));
}

TEST_F (LoopsViewCommands, ColourMenuResultsSetTheSelectedLoopsColourCodes)
{
    struct Case
    {
        int result;
        const char* expected;
    };
    // The result less 10100 is the place in the palette of five: 10100 is the first colour, 10104
    // the last.
    for (const auto& c : std::vector<Case>{{10100, "ff048c3a"}, {10101, "ff009fd4"}, {10104, "ff000000"}})
    {
        view->selectLoop (3);
        view->addLoopToSelection (8, true, false, true);
        view->applyColourMenuResult (c.result);
        EXPECT_EQ (text (3, "colourCode"), c.expected) << c.result;
        EXPECT_EQ (text (8, "colourCode"), c.expected) << c.result;
        EXPECT_NE (text (9, "colourCode"), c.expected) << c.result;
    }
    // Loops 3 and 8 are still selected, so an accepted result would change the black left by the
    // last case.
    view->applyColourMenuResult (10105); // past the palette: ignored
    EXPECT_EQ (text (3, "colourCode"), "ff000000");
}

class LoopsViewLayout : public LoopsViewFixture
{
};

TEST_F (LoopsViewLayout, TwoRowsOfKeysFillFromTheBottom)
{
    // Two rows of 100 and a gap of one make 201. The upper row starts at 0 and the lower, which
    // holds loops 0 to 35, at 101.
    view->setSize (1000, 201);
    EXPECT_EQ (view->keyComponents[0]->getY (), 101);
    EXPECT_EQ (view->keyComponents[35]->getY (), 101);
    EXPECT_EQ (view->keyComponents[36]->getY (), 0);
    EXPECT_EQ (view->keyComponents[71]->getY (), 0);
    EXPECT_TRUE (view->keyComponents[0]->isVisible ());
    EXPECT_FALSE (view->loopInfo->isVisible ());
    EXPECT_FALSE (view->soloMuteComponents[0]->isVisible ());
}

TEST_F (LoopsViewLayout, OneRowOfKeysHasSoloMuteColumnsAndTheLoopInfo)
{
    view->setNumLoopsPerRow (0, 72);
    view->setNumRows (0, 1);
    // The height of 200 is shared from the bottom up: 26 for the loop info from y = 174, 100 for
    // the keys from 74, and the remaining 74 for the solo and mute columns.
    view->setSize (1000, 200);
    EXPECT_EQ (view->loopInfo->getBounds (), juce::Rectangle<int> (0, 174, 1000, 26));
    EXPECT_TRUE (view->loopInfo->isVisible ());
    // Loop 0 is a white key at the left edge of a 1000-pixel keyboard.
    EXPECT_EQ (view->keyComponents[0]->getBounds ().getY (), 74);
    EXPECT_EQ (view->keyComponents[0]->getBounds ().getBottom (), 174);
    EXPECT_EQ (view->keyComponents[0]->getX (), 0);
    EXPECT_EQ (view->soloMuteComponents[0]->getBounds (),
               juce::Rectangle<int> (0, 0, view->keyComponents[0]->getWidth (), 74));
    EXPECT_TRUE (view->soloMuteComponents[0]->isVisible ());
}

TEST_F (LoopsViewLayout, PadsShareTheWidthWithOnePixelGaps)
{
    view->setViewMode (1);
    // Pads stand 100 apart and are 99 wide, so pad 5 covers x = 500 to 598 and one column stays
    // free at the right edge.
    view->setSize (600, 100);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (view->padComponents[i]->getBounds (), juce::Rectangle<int> (100 * i, 0, 99, 100)) << i;
    EXPECT_FALSE (view->padComponents[6]->isVisible ());
    // The offset moves the window of six pads without a resize: pad 12 takes the place that pad 0
    // had.
    view->setOffset (1, 12);
    EXPECT_EQ (view->padComponents[12]->getBounds (), juce::Rectangle<int> (0, 0, 99, 100));
    EXPECT_FALSE (view->padComponents[0]->isVisible ());
}

TEST_F (LoopsViewLayout, TheHintShowsWhileTheFirstRowIsEmpty)
{
    view->setSize (1000, 201);
    // Loop 40 belongs to the second row, so the first is still empty and the hint has to stay.
    // Loop 3 below is in the first row and hides it.
    loadLoops ({40});
    view->updateInfoOverlay ();
    EXPECT_TRUE (view->infoOverlay->isVisible ());
    EXPECT_EQ (view->infoOverlay->getBounds (), view->getLocalBounds ());
    loadLoops ({3});
    view->updateInfoOverlay ();
    EXPECT_FALSE (view->infoOverlay->isVisible ());
    view->setViewMode (1);
    // The visible pads now start at 48, where nothing is loaded. The hint returns without a call
    // of updateInfoOverlay, so changing the offset must refresh it.
    view->setOffset (1, 48);
    EXPECT_TRUE (view->infoOverlay->isVisible ());
}

TEST (LoopInfoText, ShowsTheRestAfterAKnownSchemeAndPlainPathsWhole)
{
    struct Case
    {
        const char* url;
        const char* shown;
    };
    // The text is cut at the first colon, and only after a known scheme: "usersample:a:b.wav"
    // keeps "a:b.wav". The drive letter in "C:/loops/x.wav" is no scheme, so that path stays
    // whole.
    for (const auto& c : std::vector<Case>{{"sonivo:Bank/x.wav", "Bank/x.wav"},
                                           {"userbank:My/bank.wav", "My/bank.wav"},
                                           {"usersample:a:b.wav", "a:b.wav"},
                                           {"/home/u/loops/x.wav", "/home/u/loops/x.wav"},
                                           {"C:/loops/x.wav", "C:/loops/x.wav"},
                                           {"", ""}})
        EXPECT_EQ (LoopInfoComponent::getShownText (c.url), juce::String (c.shown)) << c.url;
}

class LoopInfoOverTheEngine : public LoopsViewFixture
{
};

TEST_F (LoopInfoOverTheEngine, FollowsTheEditLoopAndAClickRevealsAsynchronously)
{
    loadLoops ({6});
    view->selectLoop (6);
    pumpMessagesFor (30);
    EXPECT_EQ (view->loopInfo->text, text (6, "fileName"));

    // A target in place of the loops view records what reaches it.
    struct Recorder : juce::ApplicationCommandTarget
    {
        juce::Array<int> performed;
        // Null ends the chain, so the manager asks no further target after this one.
        juce::ApplicationCommandTarget* getNextCommandTarget () override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& c) override { c.add (10030); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& r) override
        {
            // Flags of 0 leave the command enabled; the manager would not run a disabled one.
            r.setInfo ("Sample in Browser", {}, {}, 0);
            r.commandID = id;
        }
        bool perform (const InvocationInfo& info) override
        {
            performed.add (info.commandID);
            return true;
        }
    } recorder;
    instance->commandManager->setFirstCommandTarget (&recorder);
    view->loopInfo->mouseUp (makeLoopClick (*view->loopInfo, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (recorder.performed.isEmpty ()); // asynchronous
    // The click just posts the command, and the message loop delivers it. The comparison below
    // also makes sure that it arrives exactly once.
    pumpMessagesUntil ([&] { return ! recorder.performed.isEmpty (); }, 2000);
    EXPECT_EQ (recorder.performed, juce::Array<int> ({10030}));
    // The recorder is a local object, so the manager has to let go of it before the test ends.
    instance->commandManager->setFirstCommandTarget (nullptr);
}

class LoopInfoListeners : public PlayerInstanceFixture
{
};

TEST_F (LoopInfoListeners, LeavesTheListenerListWhenDestroyed)
{
    auto* fileName = engine->getControllable ()->findParameter ("editLoop.fileName");
    ASSERT_NE (fileName, nullptr);
    // Without this starting point the two later checks could be answered by some other listener.
    ASSERT_FALSE (fileName->hasListeners ());
    {
        // Lives in its own block, so it is destroyed while the parameter is still there to be
        // asked.
        LoopInfoComponent info;
        info.connect (instance.get ());
        EXPECT_TRUE (fileName->hasListeners ());
        fileName->getValue ()->setFromString ("sonivo:Bank/x.wav");
        pumpMessagesFor (30);
        EXPECT_EQ (info.text, "sonivo:Bank/x.wav");
    }
    // The parameter outlives the component. A listener left behind would be called on a destroyed
    // object at the next change.
    EXPECT_FALSE (fileName->hasListeners ());
}
} // namespace
