/*
 * Tests the rule that fixes the plugin window's size from the startup width setting and the
 * monitor. A small editor stands in for the shell's: it hosts the main component, installs the
 * rule on both and asks for the constraints to be applied. The tests then compare the resulting
 * sizes while the editor is open, after a setting change, after the editor has closed and with no
 * editor at all. Services must outlive the main component, and the main component must outlive the
 * editor, so they are declared in that order.
 */
#include "tests/support/MessagePump.h"
#include "tests/ui/MainViewServicesUnderTest.h"
#include "ui/foundation/lookandfeel/ScopedDefaultLookAndFeel.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"
#include "ui/player/SonivoBoundsConstrainer.h"
#include "ui/player/SonivoMainComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
/** The least processor an editor can be made for. */
struct NullProcessor : public juce::AudioProcessor
{
    const juce::String getName () const override { return "null"; }
    void prepareToPlay (double, int) override {}
    void releaseResources () override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds () const override { return 0.0; }
    bool acceptsMidi () const override { return false; }
    bool producesMidi () const override { return false; }
    // The tests construct RuleEditor directly and never ask the processor for an editor.
    juce::AudioProcessorEditor* createEditor () override { return nullptr; }
    bool hasEditor () const override { return false; }
    int getNumPrograms () override { return 1; }
    int getCurrentProgram () override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** A minimal editor showing the main component over its whole area, with the size rule
    installed as the shell's editor installs it; the monitor is a fixed rectangle. */
struct RuleEditor : public juce::AudioProcessorEditor
{
    // The order matters: the main component needs its editor as parent and the rule in place
    // before the constraints are applied, because without an editor the rule does nothing. The 500
    // × 400 size is only a start that applyWindowConstraints replaces.
    RuleEditor (juce::AudioProcessor& p, SonivoMainComponent& mainComponent, juce::Rectangle<int> monitor)
        : juce::AudioProcessorEditor (p), main (mainComponent)
    {
        addAndMakeVisible (main);
        auto* rule = new SonivoBoundsConstrainer (&main, [monitor] (juce::Component&) { return monitor; });
        main.boundsConstrainer = rule;
        owned.reset (rule);
        setConstrainer (rule);
        setSize (500, 400);
        main.applyWindowConstraints ();
    }
    // The main component lives on after the editor, so it must let go of the rule before the rule
    // is deleted. The base class is destroyed after the members, so its constrainer pointer is
    // cleared here too.
    ~RuleEditor () override
    {
        main.boundsConstrainer = nullptr;
        removeChildComponent (&main);
        setConstrainer (nullptr);
    }
    // Carries each size the rule gives the editor on to the main component.
    void resized () override { main.setBounds (getLocalBounds ()); }

    SonivoMainComponent& main;
    // The sole owner of the rule; the main component and the base class only point to it.
    std::unique_ptr<SonivoBoundsConstrainer> owned;
};

using mainViewTest::Engine;

struct WindowRule : public ::testing::TestWithParam<Engine>
{
    // Each call builds new services for the engine under test. The caller must keep them alive as
    // long as the main component made from them.
    std::unique_ptr<mainViewTest::ServicesUnderTest> makeServices ()
    {
        return mainViewTest::makeServices (GetParam ());
    }
};

struct RuleCase
{
    // Half the window width asked for: 672 asks for 1344. The rule falls back to a narrower
    // allowed width if the monitor is too small.
    int guiWidth;
    juce::Rectangle<int> monitor;
    int width, height;
};
} // namespace

// Heights follow the widths at the ratio 1512 : 1009, so 1176 gives 784.8, rounded to 785. On the
// 1600 × 890 monitor a width of 1344 fails by only 7 pixels of height, which shows that both
// dimensions are tested.
TEST_P (WindowRule, TheEditorTakesTheLargestAllowedSizeThatTheSettingAndMonitorAllow)
{
    const RuleCase cases[] = {
        {672, {0, 0, 1920, 1080}, 1344, 897},
        {756, {0, 0, 1400, 1050}, 1344, 897}, // 1512 is wider than the monitor
        {756, {0, 0, 1920, 1080}, 1512, 1009},
        {504, {0, 0, 1920, 1080}, 1008, 673},
        {756, {0, 0, 1600, 890}, 1176, 785}, // neither 1512 × 1009 nor 1344 × 897 is low enough
    };
    auto lookAndFeel = tarvon::ScopedDefaultLookAndFeel<SonivoLookAndFeel>::acquire ();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.guiWidth);
        auto services = makeServices ();
        // Set before the main component exists, so that the size is right from the first time the
        // constraints are applied.
        services->setInt ("guiWidthOnStartup", c.guiWidth);
        SonivoMainComponent main (services->get ());
        NullProcessor processor;
        RuleEditor editor (processor, main, c.monitor);
        EXPECT_EQ (editor.getWidth (), c.width);
        EXPECT_EQ (editor.getHeight (), c.height);

        editor.setBoundsConstrained ({7, 9, 300, 1000}); // another size asked for: only the position stays
        EXPECT_EQ (editor.getWidth (), c.width);
        EXPECT_EQ (editor.getHeight (), c.height);
        EXPECT_EQ (main.getBounds (), juce::Rectangle<int> (0, 0, c.width, c.height));
    }
}

TEST_P (WindowRule, ASettingChangeResizesTheOpenEditorAtOnceAndSetsThePopupFontHeight)
{
    auto lookAndFeel = tarvon::ScopedDefaultLookAndFeel<SonivoLookAndFeel>::acquire ();
    auto services = makeServices ();
    services->setInt ("guiWidthOnStartup", 504);
    SonivoMainComponent main (services->get ());
    NullProcessor processor;
    RuleEditor editor (processor, main, {0, 0, 1920, 1080});
    ASSERT_EQ (editor.getHeight (), 673);

    services->setInt ("guiWidthOnStartup", 672);
    // The wait's result is ignored on purpose: after a time-out the checks below fail and print
    // the actual size.
    sonivo::test::pumpMessagesUntil ([&] { return editor.getWidth () == 1344; }, 2000);
    EXPECT_EQ (editor.getBounds ().getWidth (), 1344);
    EXPECT_EQ (editor.getBounds ().getHeight (), 897);
    EXPECT_FLOAT_EQ (lookAndFeel->getLookAndFeel ().popupFontHeight, 17.85758f);
}

TEST_P (WindowRule, AfterTheEditorClosedASettingChangeReachesTheViewAndLeavesItsSizeAlone)
{
    auto lookAndFeel = tarvon::ScopedDefaultLookAndFeel<SonivoLookAndFeel>::acquire ();
    auto services = makeServices ();
    services->setInt ("guiWidthOnStartup", 672);
    SonivoMainComponent main (services->get ());
    NullProcessor processor;
    {
        RuleEditor editor (processor, main, {0, 0, 1920, 1080});
        ASSERT_EQ (main.getBounds (), juce::Rectangle<int> (0, 0, 1344, 897));
    }
    ASSERT_EQ (main.getParentComponent (), nullptr);
    // A marker value that the rule would not set itself, so any later write to the font height
    // shows up.
    lookAndFeel->getLookAndFeel ().popupFontHeight = 5.0f;

    // Another instance's preferences change the shared settings.
    services->setBool ("m_bEnableTooltips", false);
    // The tooltip window's disappearance proves that setting changes still reach the view. Without
    // that, an unchanged size could merely mean that nothing had arrived.
    services->setInt ("guiWidthOnStartup", 504);
    sonivo::test::pumpMessagesUntil ([&] { return main.getTooltipWindow () == nullptr; }, 2000);
    EXPECT_EQ (main.getTooltipWindow (), nullptr);
    // Gives a late resize time to arrive, since the wait above ends as soon as the tooltip window
    // is gone.
    sonivo::test::pumpMessagesFor (50);
    EXPECT_EQ (main.getBounds (), juce::Rectangle<int> (0, 0, 1344, 897));
    EXPECT_FLOAT_EQ (lookAndFeel->getLookAndFeel ().popupFontHeight, 5.0f);
    services->setBool ("m_bEnableTooltips", true);
}

TEST_P (WindowRule, OutsideAnEditorTheRuleDoesNothing)
{
    auto services = makeServices ();
    SonivoMainComponent main (services->get ());
    SonivoBoundsConstrainer rule (&main, [] (juce::Component&) { return juce::Rectangle<int> (0, 0, 1920, 1080); });
    main.boundsConstrainer = &rule;
    main.applyWindowConstraints ();
    // The list of widths is still empty, so the call stopped before working out any size.
    EXPECT_TRUE (rule.allowedWidths.empty ());
    EXPECT_EQ (main.getBounds (), juce::Rectangle<int> (0, 0, 672, 503));

    // A monitor too small for every width leaves the proposal untouched.
    rule.allowedWidths = {1512.0f, 1344.0f, 1176.0f, 1008.0f};
    rule.setMaximumWidth (1512);
    rule.setFixedAspectRatio (1512.0 / 1009.0);
    juce::Rectangle<int> proposed (5, 6, 700, 500);
    // The narrowest allowed width, 1008, would be 673 high and fit the 700, but it is wider than
    // the monitor's 1000. No width is left to choose.
    SonivoBoundsConstrainer tiny (&main, [] (juce::Component&) { return juce::Rectangle<int> (0, 0, 1000, 700); });
    tiny.allowedWidths = rule.allowedWidths;
    tiny.setMaximumWidth (1512);
    tiny.setFixedAspectRatio (1512.0 / 1009.0);
    // The four false flags mean that no edge is being dragged, as when a size is set from code.
    tiny.checkBounds (proposed, {}, {}, false, false, false, false);
    EXPECT_EQ (proposed, juce::Rectangle<int> (5, 6, 700, 500));
    // The rule is a local declared after the main component and so is destroyed first; the pointer
    // to it must not remain.
    main.boundsConstrainer = nullptr;
}

// Runs every WindowRule test once for each of the two engines.
INSTANTIATE_TEST_SUITE_P (Engines, WindowRule, ::testing::Values (Engine::standIn, Engine::real),
                          mainViewTest::engineName);
