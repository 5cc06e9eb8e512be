#include "tests/ui/editor/WavelensTestSupport.h"

using namespace sonivo::test;

namespace
{
constexpr juce::uint32 waveformAccent = 0xffff5c00;

class WavelensWaveform : public WavelensFixture
{
protected:
    /** The cached waveform's pixel at a clock angle (fraction of a turn) and a radius given as
        a share of the editor's smaller side. */
    juce::uint32 probe (double fraction, float share)
    {
        const float m = (float)juce::jmin (editor->getWidth (), editor->getHeight ());
        const double a = fraction * juce::MathConstants<double>::twoPi;
        const auto x = (float)editor->getWidth () / 2.0f + share * m * (float)std::sin (a);
        const auto y = (float)editor->getHeight () / 2.0f - share * m * (float)std::cos (a);
        return editor->waveformImage.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)).getARGB ();
    }
    int paintedPixels ()
    {
        int n = 0;
        for (int y = 0; y < editor->waveformImage.getHeight (); ++y)
            for (int x = 0; x < editor->waveformImage.getWidth (); ++x)
                n += editor->waveformImage.getPixelAt (x, y).getAlpha () != 0 ? 1 : 0;
        return n;
    }
    void loadTwoLevels (int loop, float first, float second)
    {
        ASSERT_TRUE (loadSample (loop, writeTwoLevelWav (folder.getChildFile ("Levels/loop" + juce::String (loop) + ".wav"),
                                                         8820, first, second)));
        pumpMessagesFor (30);
    }
};

TEST_F (WavelensWaveform, TheEditorSitsCentredInItsScreenAndIsBoundOnce)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isBound ());
    EXPECT_EQ (main->wavelensScreen->getBounds ().getWidth (), 588);
    EXPECT_EQ (editor->getBounds (), juce::Rectangle<int> (19, 19, 549, 549));
    // The lens square: half side 0.42 m around the integer centre.
    EXPECT_EQ (editor->beginMarker->getBounds (), juce::Rectangle<int> (43, 43, 461, 461));
    EXPECT_EQ (editor->triggerSwitchButton->getBounds (), juce::Rectangle<int> (262, 262, 23, 23));
    // A second walk of the connector finds the editor bound and binds nothing twice.
    const int bindings = connector->getNumBindings ();
    connector->connectTree (engine->getControllable (), main->wavelensScreen.get (), {});
    EXPECT_EQ (connector->getNumBindings (), bindings);
}

TEST_F (WavelensWaveform, TheLoudHalfFillsTheRightSideAndReverseSwapsTheSides)
{
    loadTwoLevels (0, 0.9f, 0.1f);
    editLoopNumber (0);
    // Loud (0.9) from twelve to six o'clock: the band reaches past 0.3 m at three o'clock;
    // quiet (0.1) on the left: only a thin band near 0.18 m at nine o'clock.
    EXPECT_EQ (probe (0.25, 0.3f), waveformAccent);
    EXPECT_EQ (probe (0.75, 0.3f), 0u);
    EXPECT_EQ (probe (0.75, 0.18f), waveformAccent);
    EXPECT_EQ (probe (0.75, 0.1f), 0u);

    // What is shown is the image under the children too.
    const auto shown = paintEditor ();
    EXPECT_EQ (shown.getPixelAt (274 + juce::roundToInt (0.3f * 549), 274).getARGB (), waveformAccent);

    set (0, "globalReverse", 1.0);
    ASSERT_TRUE (waitUntilSettled (0));
    pumpMessagesFor (30);
    EXPECT_EQ (probe (0.25, 0.3f), 0u);
    EXPECT_EQ (probe (0.25, 0.18f), waveformAccent);
    EXPECT_EQ (probe (0.75, 0.3f), waveformAccent);
}

TEST_F (WavelensWaveform, ALoopWithoutSampleShowsNoBandAndChangingTheEditedLoopRedraws)
{
    loadTwoLevels (4, 0.9f, 0.1f);
    loadTwoLevels (6, 0.1f, 0.9f);

    editLoopNumber (5); // empty
    EXPECT_TRUE (editor->waveformImage.isValid ());
    EXPECT_EQ (paintedPixels (), 0);

    editLoopNumber (4);
    EXPECT_GT (paintedPixels (), 1000);
    EXPECT_EQ (probe (0.25, 0.3f), waveformAccent);

    editLoopNumber (6); // the other way round
    EXPECT_EQ (probe (0.25, 0.3f), 0u);
    EXPECT_EQ (probe (0.75, 0.3f), waveformAccent);

    editLoopNumber (5);
    EXPECT_EQ (paintedPixels (), 0);
}
} // namespace
