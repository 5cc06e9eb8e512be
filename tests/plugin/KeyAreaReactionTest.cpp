#include "engine/settings/SonivoSettings.h"
#include "tests/plugin/PluginTestSupport.h"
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
    void SetUp () override
    {
        processor = sonivo::test::makePlayerProcessor ();
        main = processor->getPlayerInstance ().gui->mainComponent;
        area = main->keyAssignmentArea.get ();
        root = processor->getEngine ().getControllable ();
    }

    void setAndDeliver (tvnControllableAPI::Parameter* p, bool value)
    {
        p->getValue ()->setAsBool (value);
        pumpAWhile ();
    }
    static void pumpAWhile ()
    {
        // Message-thread listeners are reached through posted messages.
        int rounds = 0;
        sonivo::test::pumpMessagesUntil ([&] { return ++rounds > 20; }, 500);
    }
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
        int rows, perRow;
        Visibility left, octave;
    };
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
    wide->getValue ()->setAsBool (false);
    juce::StringArray offered;
    int answer = 0;
    area->showVivaroMenu = [&] (juce::PopupMenu& menu) {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
            offered.add (it.getItem ().text);
        return answer;
    };
    area->loopsView->selectLoop (2);
    auto& undo = *processor->getPlayerInstance ().undoManager;
    undo.clearUndoHistory ();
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
    EXPECT_EQ (undo.getCurrentTransactionName (), "Random replacement of 3 samples\n");
    EXPECT_EQ (area->vivaroButton.currentIndex, 0);
}
