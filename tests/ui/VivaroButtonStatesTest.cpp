#include "ui/player/VivaroButtonStates.h"
#include "tests/ui/PlayerControlsTestSupport.h"
#include "ui/player/KeyAssignmentArea.h"

#include <gtest/gtest.h>

namespace
{
using sonivo::test::argbAt;

/** Frame i is 500 × 72, filled with a colour of its own; its top-left corner is marked in a
    second colour of its own, so a frame drawn unscaled is told by its centre and corner. */
juce::Array<juce::Image> makeNumberedFrames ()
{
    juce::Array<juce::Image> frames;
    for (int i = 0; i < 46; ++i)
    {
        juce::Image image (juce::Image::ARGB, 500, 72, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff000000u | (juce::uint32) (10 + i) << 8));
        g.setColour (juce::Colour (0xff000000u | (juce::uint32) (100 + i) << 16));
        g.fillRect (0, 0, 4, 4);
        frames.add (image);
    }
    return frames;
}

// A 1000 × 72 button: its image area is 680 × 72, so a 500 × 72 frame is drawn unscaled at
// x 90 ((680 − 500) / 2).
constexpr int buttonWidth = 1000, buttonHeight = 72, frameLeft = 90;

/** The number of the frame drawn into the image, or -1 for none. */
int frameShown (const juce::Image& image)
{
    const auto centre = argbAt (image, frameLeft + 250, 36);
    const int n = (int)((centre >> 8) & 0xff) - 10;
    if ((centre & 0xffff00ffu) != 0xff000000u || n < 0 || n >= 46)
        return -1;
    // The corner mark must belong to the same frame and sit at the frame's corner.
    const auto corner = argbAt (image, frameLeft + 1, 1);
    return corner == (0xff000000u | (juce::uint32) (100 + n) << 16) ? n : -2;
}

/** A button with the three states over the numbered frames, painted into images by hand. */
struct VivaroButtonDriver
{
    VivaroButtonDriver ()
    {
        const auto frames = makeNumberedFrames ();
        button.addState (new DisableState (frames));
        button.addState (new EnabledState (frames));
        button.addState (new OnState (frames));
        button.setSize (buttonWidth, buttonHeight);
    }
    ~VivaroButtonDriver () { button.stopTimer (); }

    int paintOnce ()
    {
        juce::Image image (juce::Image::ARGB, buttonWidth, buttonHeight, true);
        juce::Graphics g (image);
        button.paint (g);
        return frameShown (image);
    }
    /** Paints once and answers the animation frame shown (list image − 2). */
    int paintFrame () { return paintOnce () - 2; }
    std::vector<int> paintTimes (int n)
    {
        std::vector<int> shown;
        for (int i = 0; i < n; ++i)
            shown.push_back (paintFrame ());
        return shown;
    }
    OnState& on () { return *static_cast<OnState*> (button.states[2]); }

    tarvon::MultiStateButton button;
};

std::vector<int> range (int from, int to)
{
    std::vector<int> r;
    for (int i = from; i <= to; ++i)
        r.push_back (i);
    return r;
}
} // namespace

TEST (VivaroButtonStates, StillStatesDrawTheirImageUnscaledIntoTheLeftPartOverTheBackground)
{
    VivaroButtonDriver driver;
    for (auto [state, frame] : {std::pair{0, 0}, std::pair{1, 1}})
    {
        SCOPED_TRACE (state);
        driver.button.setState (state, false);
        juce::Image image (juce::Image::ARGB, buttonWidth, buttonHeight, true);
        {
            juce::Graphics g (image);
            driver.button.paint (g);
        }
        EXPECT_EQ (frameShown (image), frame);
        // Left of the centred frame and right of the 68 % area lies the key area's background.
        EXPECT_EQ (argbAt (image, frameLeft - 1, 36), 0xFF222324u);
        EXPECT_EQ (argbAt (image, frameLeft + 500, 36), 0xFF222324u);
        EXPECT_EQ (argbAt (image, 900, 36), 0xFF222324u);
        // A still state paints the same image again and again.
        EXPECT_EQ (driver.paintOnce (), frame);
    }
}

TEST (VivaroButtonStates, StillStatesScaleTheirImageUniformlyToFitAndCentreIt)
{
    // 500 × 36 bounds: area 340 × 36, scale min (0.68, 0.5) = 0.5, picture 250 × 36 at x 45.
    const auto frames = makeNumberedFrames ();
    EnabledState state (frames);
    juce::Image image (juce::Image::ARGB, 500, 36, true);
    {
        juce::Graphics g (image);
        state.paint (g, false, false, {0.0f, 0.0f, 500.0f, 36.0f});
    }
    EXPECT_EQ (argbAt (image, 44, 18), 0xFF222324u);
    EXPECT_EQ (argbAt (image, 46 + 120, 18), 0xff000000u | 11u << 8);
    EXPECT_EQ (argbAt (image, 294, 18), 0xff000000u | 11u << 8);
    EXPECT_EQ (argbAt (image, 296, 18), 0xFF222324u);
}

TEST (VivaroButtonStates, AShortImageListLeavesTheStillStatesBlankAndTheAnimationFinished)
{
    const juce::Array<juce::Image> one{makeNumberedFrames ()[0]};
    EnabledState enabled (one);
    OnState on (one);
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    enabled.paint (g, false, false, {0.0f, 0.0f, 100.0f, 20.0f});
    on.paint (g, false, false, {0.0f, 0.0f, 100.0f, 20.0f});
    EXPECT_EQ (argbAt (image, 30, 10), 0xFF222324u);
    // No frames: a switch away must not wait for an animation that cannot run.
    EXPECT_EQ (on.getAnimationProgress (), 1.0f);
}

TEST (VivaroButtonStates, TheAnimationOpensWithFramesZeroToTwentyFourThenLoopsFifteenToTwentyFour)
{
    VivaroButtonDriver driver;
    driver.button.setState (2, true); // from the still state 0 the switch is immediate
    ASSERT_EQ (driver.button.currentIndex, 2);
    EXPECT_TRUE (driver.button.isTimerRunning ());
    EXPECT_EQ (driver.button.getTimerInterval (), 25);

    auto expected = range (0, 24);
    for (int loop = 0; loop < 3; ++loop)
        for (int f : range (15, 24))
            expected.push_back (f);
    EXPECT_EQ (driver.paintTimes ((int)expected.size ()), expected);
}

TEST (VivaroButtonStates, AnAnimatedSwitchAwayRunsTheClosingFramesToFortyThreeThenSwitches)
{
    struct Case
    {
        const char* name;
        int paintsBefore; // frames shown before the switch is asked for
        int lastFrame;    // the frame on screen when it is asked
    };
    const Case cases[] = {{"in the opening run", 10, 9}, {"in the loop", 25 + 10 + 3, 17}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VivaroButtonDriver driver;
        driver.button.setState (2, false);
        auto before = driver.paintTimes (c.paintsBefore);
        ASSERT_EQ (before.back (), c.lastFrame);

        driver.button.setState (1, true);
        EXPECT_EQ (driver.button.currentIndex, 2) << "the switch waits for the closing run";

        std::vector<int> closing;
        for (int guard = 0; guard < 200 && driver.button.currentIndex == 2; ++guard)
        {
            closing.push_back (driver.paintFrame ());
            if (closing.back () == 43)
                EXPECT_EQ (driver.on ().getAnimationProgress (), 1.0f);
            else
                EXPECT_LT (driver.on ().getAnimationProgress (), 1.0f);
            driver.button.timerCallback ();
        }
        EXPECT_EQ (closing, range (c.lastFrame + 1, 43));
        EXPECT_EQ (driver.button.currentIndex, 1);
        EXPECT_FALSE (driver.button.isTimerRunning ());
        EXPECT_EQ (driver.paintOnce (), 1);
    }
}

TEST (VivaroButtonStates, LeavingKeepsTheFrameSoTheNextEntryStartsOverOnlyAfterAFullClosingRun)
{
    {
        SCOPED_TRACE ("after a full closing run");
        VivaroButtonDriver driver;
        driver.button.setState (2, false);
        driver.paintTimes (30);
        driver.button.setState (1, true);
        for (int guard = 0; guard < 200 && driver.button.currentIndex == 2; ++guard)
        {
            driver.paintFrame ();
            driver.button.timerCallback ();
        }
        ASSERT_EQ (driver.button.currentIndex, 1);
        driver.button.setState (2, false);
        EXPECT_EQ (driver.paintTimes (26),
                   []
                   {
                       auto r = range (0, 24);
                       r.push_back (15);
                       return r;
                   }());
    }
    {
        SCOPED_TRACE ("after a skipped closing run");
        VivaroButtonDriver driver;
        driver.button.setState (2, false);
        ASSERT_EQ (driver.paintTimes (25 + 6).back (), 20);
        driver.button.setState (1, false); // not animated: no closing run
        EXPECT_EQ (driver.paintOnce (), 1);
        driver.button.setState (2, false);
        // The animation goes on where it stopped; having passed its loop start it loops.
        EXPECT_EQ (driver.paintTimes (6), (std::vector<int>{21, 22, 23, 24, 15, 16}));
    }
}

TEST (VivaroButtonStates, TheKeyAreaHoldsDisabledEnabledAndAnimatedStatesOverTheButtonImages)
{
    KeyAssignmentArea area;
    ASSERT_EQ (area.vivaroButton.states.size (), 3);
    auto* disabled = dynamic_cast<DisableState*> (area.vivaroButton.states[0]);
    auto* enabled = dynamic_cast<EnabledState*> (area.vivaroButton.states[1]);
    auto* on = dynamic_cast<OnState*> (area.vivaroButton.states[2]);
    ASSERT_TRUE (disabled != nullptr && enabled != nullptr && on != nullptr);
    EXPECT_EQ (on->frames.size (), 44);
    EXPECT_EQ (disabled->image.getBounds (), juce::Rectangle<int> (0, 0, 500, 72));
    EXPECT_FALSE (enabled->image.isNull ());
}
