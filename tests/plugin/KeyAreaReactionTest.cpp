/*
 * Drives the player's key assignment area through engine parameters, global settings and button
 * clicks, then checks what its views, selection and undo history show. The fixture builds a
 * processor for each test and borrows raw pointers into its component tree. A parameter change may
 * reach the views only through posted messages, so the tests set a value, pump the message thread
 * and then compare. Settings come from a singleton rather than from the processor, so the tests
 * that switch the pad view or wide mode switch it back at the end. The last test works without the
 * fixture because it needs a processor that has a sound bank to pool.
 */
#include "engine/core/SonivoLoop.h"
#include "engine/settings/SonivoSettings.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/SoundbankProcessor.h"
#include "tests/support/MessagePump.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/PadComponent.h"
#include "ui/player/SonivoMainComponent.h"

#include <gtest/gtest.h>

namespace
{
class ConnectedKeyArea : public ::testing::Test
{
protected:
    // The order matters: each pointer is taken from the processor made first, which owns what they
    // point into. They are borrowed and must not be used once the processor is gone.
    void SetUp () override
    {
        processor = sonivo::test::makePlayerProcessor ();
        main = processor->getPlayerInstance ().gui->mainComponent;
        area = main->keyAssignmentArea.get ();
        root = processor->getEngine ().getControllable ();
    }
    // Changes still queued for the message thread reach the views while they exist.
    void TearDown () override { pumpAWhile (); }

    // Sets the value and pumps before returning, so an expectation on the next line already sees
    // the views' reaction.
    void setAndDeliver (tvnControllableAPI::Parameter* p, bool value)
    {
        p->getValue ()->setAsBool (value);
        pumpAWhile ();
    }
    static void pumpAWhile ()
    {
        // Message-thread listeners are reached through posted messages.
        int rounds = 0;
        // The condition turns true on its 21st evaluation, whatever the views do. That also suits
        // checks that nothing changed, where there is no event to wait for.
        sonivo::test::pumpMessagesUntil ([&] { return ++rounds > 20; }, 500);
    }
    // A path that matches no section reads as hidden, so only visible or collapsed proves that the
    // section was found.
    tarvon::Layout::Visibility visibilityOf (const char* path)
    {
        auto* section = area->layoutRoot.rootSection.findSection (path);
        return section != nullptr ? section->visibility : tarvon::Layout::Visibility::hidden;
    }

    std::unique_ptr<SonivoPluginProcessor> processor;
    SonivoMainComponent* main = nullptr;
    KeyAssignmentArea* area = nullptr;
    tvnControllableAPI::Controllable* root = nullptr;
};
} // namespace

TEST_F (ConnectedKeyArea, TheClipIndicatorLatchesUntilClicked)
{
    auto* clipping = root->findParameter ("master.clipping");
    ASSERT_NE (clipping, nullptr);
    EXPECT_FALSE (area->clipButton->getToggleState ());
    setAndDeliver (clipping, true);
    EXPECT_TRUE (area->clipButton->getToggleState ());
    // The parameter falling back to false must leave the indicator lit; only the click below
    // clears it.
    setAndDeliver (clipping, false);
    EXPECT_TRUE (area->clipButton->getToggleState ());
    area->clipButton->triggerClick ();
    pumpAWhile ();
    EXPECT_FALSE (area->clipButton->getToggleState ());
}

TEST_F (ConnectedKeyArea, TheOctaveMovesThePadView)
{
    area->selectedViewOctave->getValue ()->setAsInt (3);
    pumpAWhile ();
    // The offset counts semitones from the chosen octave: 3 * 12 = 36.
    EXPECT_EQ ((int) area->loopsView->padViewSettings["offset"], 36);
}

TEST_F (ConnectedKeyArea, DoubleSizeAndViewModeSetRowsLoopsPerRowAndTheLeftPanel)
{
    using tarvon::Layout::Visibility;
    auto* doubleSize = root->findParameter ("DoubleSizeScreenMode");
    auto* showPadView = SonivoSettings::getInstance ()->showPadView.def;
    struct Case
    {
        bool padView, doubleSize;
        // A row count of -1 means that the case does not check numRows, as in the pad view cases.
        int rows, perRow;
        Visibility left, octave;
    };
    // In the key view both sizes lay out 72 loops: 1 row of 72 or 2 rows of 36. In the pad view
    // the normal size halves the loops per row from 12 to 6.
    const Case cases[] = {{false, true, 1, 72, Visibility::visible, Visibility::hidden},
                          {false, false, 2, 36, Visibility::collapsed, Visibility::hidden},
                          {true, true, -1, 12, Visibility::visible, Visibility::visible},
                          {true, false, -1, 6, Visibility::collapsed, Visibility::visible}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.padView) + juce::String ((int) c.doubleSize));
        setAndDeliver (showPadView, c.padView);
        setAndDeliver (doubleSize, c.doubleSize);
        EXPECT_EQ (area->loopsView->viewMode, c.padView ? 1 : 0);
        // Each view keeps its own settings, so the ones read must belong to the view just switched
        // on.
        const auto& settings = c.padView ? area->loopsView->padViewSettings : area->loopsView->keyViewSettings;
        if (c.rows > 0)
        {
            EXPECT_EQ ((int) settings["numRows"], c.rows);
        }
        EXPECT_EQ ((int) settings["NumLoopsPerRow"], c.perRow);
        EXPECT_EQ (visibilityOf ("*/TOP/LEFT"), c.left);
        EXPECT_EQ (visibilityOf ("*/TOP/LEFT/CONTENT/OCTAVESELECTOR"), c.octave);
        EXPECT_EQ (area->loopsView->padComponents[0]->isVisible (), c.padView);
        EXPECT_EQ (area->loopsView->keyComponents[0]->isVisible (), ! c.padView);
    }
    setAndDeliver (showPadView, false);
}

TEST_F (ConnectedKeyArea, RealtimeStretchingShowsGainOtherwiseTheOutputBus)
{
    using tarvon::Layout::Visibility;
    auto* stretching = SonivoSettings::getInstance ()->enableMasterRealtimeStretching.def;
    // Ending on true again covers the switch in both directions, whatever the setting was before
    // the test.
    for (bool on : {true, false, true})
    {
        setAndDeliver (stretching, on);
        EXPECT_EQ (visibilityOf ("*/TOP/RIGHT/*/OUTPUTGAIN"), on ? Visibility::visible : Visibility::collapsed) << on;
        EXPECT_EQ (visibilityOf ("*/TOP/RIGHT/*/OUTPUTBUS"), on ? Visibility::collapsed : Visibility::visible) << on;
    }
}

TEST_F (ConnectedKeyArea, ARightClickOnVivaroOffersWideModeAndReplacesNothing)
{
    auto* wide = SonivoSettings::getInstance ()->wideVivaroMode.def;
    // The menu text depends on this setting, so the test fixes it before the first click.
    wide->getValue ()->setAsBool (false);
    juce::StringArray offered;
    int answer = 0;
    // Stands in for showing the menu: it records the item texts and returns the answer as the
    // user's choice. The answer is captured by reference, so changing it later changes the next
    // choice; 0 is JUCE's result for a dismissed menu.
    area->showVivaroMenu = [&] (juce::PopupMenu& menu) {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
            offered.add (it.getItem ().text);
        return answer;
    };
    // With a loop selected, a replacement would have a target, so the empty undo history below
    // means something.
    area->loopsView->selectLoop (2);
    auto& undo = *processor->getPlayerInstance ().undoManager;
    undo.clearUndoHistory ();
    // The handler is called directly, without a mouse event, so the button that was released has
    // to be set by hand. It stays set for the later calls in this test.
    area->vivaroButton.lastMouseUpModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    area->buttonClicked (&area->vivaroButton);
    EXPECT_EQ (offered, juce::StringArray ("Enable Wide Mode"));
    EXPECT_FALSE (wide->getValue ()->getAsBool ());
    EXPECT_FALSE (undo.canUndo ());

    // Choosing the item switches the mode; the next menu offers the way back.
    answer = 1;
    area->buttonClicked (&area->vivaroButton);
    EXPECT_TRUE (wide->getValue ()->getAsBool ());
    offered.clear ();
    answer = 0;
    area->buttonClicked (&area->vivaroButton);
    EXPECT_EQ (offered, juce::StringArray ("Disable Wide Mode"));
    wide->getValue ()->setAsBool (false);
}

TEST_F (ConnectedKeyArea, RandomReplacementNamesTheSelectedCountInOneTransaction)
{
    // The empty library offers no replacement: the step is named for all three selected loops
    // and holds no load.
    auto& undo = *processor->getPlayerInstance ().undoManager;
    undo.clearUndoHistory ();
    area->loopsView->selectLoop (1);
    area->loopsView->addLoopToSelection (4, false, false, false);
    area->loopsView->addLoopToSelection (7, false, false, false);
    area->vivaroButton.lastMouseUpModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    area->buttonClicked (&area->vivaroButton);
    // Loops 1, 4 and 7 are selected, hence 3. The trailing newline is part of the transaction's
    // name.
    EXPECT_EQ (undo.getCurrentTransactionName (), "Random replacement of 3 samples\n");
    EXPECT_EQ (area->vivaroButton.currentIndex, 0);
}

TEST_F (ConnectedKeyArea, SelectAllAddsEveryLoadedLoopOnceAndStopsFollowingMidi)
{
    auto& engine = processor->getEngine ();
    auto* follow = root->findParameter ("triggerSwitch");
    auto* showPadView = SonivoSettings::getInstance ()->showPadView.def;
    // Marks a loop as loaded through its totalLength alone; no sample is read.
    auto setLoaded = [&] (int loop, bool loaded) {
        engine.getLoop (loop)->getControllable ()->findParameter ("totalLength")->getValue ()->setAsInt (
            loaded ? 44100 : 0);
    };
    struct Case
    {
        bool padView;
        juce::Array<int> loaded;
        int selectedBefore;
        juce::Array<int> selectionAfter;
    };
    const Case cases[] = {// Nothing loaded: nothing selected, yet MIDI is no longer followed.
                          {false, {}, 7, {7}},
                          // Loaded loops join in index order after the selection; a selected
                          // loaded loop is not listed twice.
                          {false, {2, 9, 40}, 9, {9, 2, 40}},
                          {true, {0, 71}, 5, {5, 0, 71}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.padView) + " " + juce::String (c.selectedBefore));
        setAndDeliver (showPadView, c.padView);
        // Writes all 72 slots, so loops loaded by the case before are cleared: 2, 9 and 40 must
        // not join the selection of the third case.
        for (int i = 0; i < 72; ++i)
            setLoaded (i, c.loaded.contains (i));
        area->loopsView->selectLoop (c.selectedBefore);
        // Switched on again for every case, since the click is expected to switch it off.
        follow->getValue ()->setAsBool (true);
        area->selectAllButton->triggerClick ();
        pumpAWhile ();
        EXPECT_EQ (area->loopsView->selection, c.selectionAfter);
        // The edited loop stays the one selected before.
        EXPECT_EQ (root->findParameter ("editLoopIndex")->getValue ()->getAsInt (), c.selectedBefore);
        EXPECT_FALSE (follow->getValue ()->getAsBool ());
    }
    setAndDeliver (showPadView, false);
}

TEST (ConnectedKeyAreaVivaro, TheButtonFollowsThePoolAndItsAnimationEndsWhenThePreparationQueueIsEmpty)
{
    auto processor = sonivo::test::makeProcessorWithDropBank ();
    // Locals are destroyed in reverse order: leavePool first, then this one, the processor last.
    // Both guards therefore finish while the processor still exists.
    const sonivo::test::DeliverQueuedChangesAtScopeEnd deliverQueuedChanges;
    auto* area = processor->getPlayerInstance ().gui->mainComponent->keyAssignmentArea.get ();
    auto* library = processor->getPlayerInstance ().sampleLibrary.get ();
    auto* bank = library->findSoundbankByTitle (sonivo::test::DropBank::title ());
    ASSERT_NE (bank, nullptr);
    auto& button = area->vivaroButton;
    auto settle = [] (const std::function<bool ()>& done) {
        return sonivo::test::pumpMessagesUntil (done, 5000);
    };
    const sonivo::test::LeavePoolAtScopeEnd leavePool{library, bank};

    // The state follows the working pool's sample count: disabled while it is empty.
    library->removeFromCurrentVivaroPool (bank);
    EXPECT_TRUE (settle ([&] { return library->getCurrentVivaroPoolSampleCount () == 0 && button.currentIndex == 0; }));
    library->addToCurrentVivaroPool (bank);
    // Read without pumping: the pool's count must have changed by the time the add returns, while
    // the button may follow later.
    ASSERT_GT (library->getCurrentVivaroPoolSampleCount (), 0);
    EXPECT_TRUE (settle ([&] { return button.currentIndex == 1; }));

    // Replacing (the animated state) while the queue still holds work: the animation runs on.
    auto* progress = area->jobQueueProgressParameter.get ();
    ASSERT_NE (progress, nullptr);
    button.setState (2, true);
    ASSERT_EQ (button.currentIndex, 2);
    // A value of 4 out of 10 stands for unfinished work; the queue counts as empty once the value
    // reaches the maximum.
    progress->getMaximum ()->setAsInt (10);
    progress->getValue ()->setAsInt (4);
    // Nothing is expected to happen, so a fixed number of rounds gives a wrong transition the
    // chance to show itself.
    int rounds = 0;
    settle ([&] { return ++rounds > 20; });
    EXPECT_FALSE (button.pendingTransition);
    EXPECT_EQ (button.currentIndex, 2);

    // The queue is empty: the animation is asked to play to its end and then to give way to
    // the enabled state.
    progress->getValue ()->setAsInt (10);
    // Only the request is awaited, not the end of the animation: pendingIndex already names the
    // state that follows.
    EXPECT_TRUE (settle ([&] { return button.pendingTransition; }));
    EXPECT_EQ (button.pendingIndex, 1);
}
