/*
 * Paints sliders, labels and buttons through four look-and-feel classes into small off-screen
 * images, then checks the pixels, or calls a class directly for a colour, radius or path. Each
 * test builds its own style and component and sets size and state first, because drawing reads
 * them from the component. Helpers from lafTest render the image and find the bounds or number of
 * pixels that match a predicate. Most geometry checks allow about a pixel of tolerance, since
 * antialiasing blurs edges.
 */
#include "tests/ui/LookAndFeelTestSupport.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/lookandfeel/ImageButtonStyle.h"
#include "ui/foundation/lookandfeel/MasterGainLabel.h"
#include "ui/foundation/lookandfeel/MasterGainSlider.h"
#include "ui/foundation/lookandfeel/TextButtonStyle.h"

#include <gtest/gtest.h>

namespace
{
using lafTest::orange;
using lafTest::isOrange;
using lafTest::sameImages;

// Counts a pixel as drawn when a colour channel is above zero, so it only works for images with a
// black background. Alpha is ignored.
bool hasInk (juce::Colour c)
{
    return c.getRed () > 0 || c.getGreen () > 0 || c.getBlue () > 0;
}
} // namespace

TEST (MasterGainSlider, DrawsTrackValueWithSuffixAndRingThumbAtThePosition)
{
    MasterGainSlider lookAndFeel;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setSize (40, 200);
    slider.setRange (-60.0, 6.0);
    slider.setTextValueSuffix ("dB");
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (slider), 6);

    struct Case
    {
        double value;
        const char* text;
    };
    // The thumb position passed below stays at 100 for every value, so the cases differ only in
    // their text. It has two decimals and the suffix without a space: -12.345 is expected as
    // -12.35dB.
    for (const auto c : {Case{-6.0, "-6.00dB"}, Case{0.0, "0.00dB"}, Case{-12.345, "-12.35dB"}})
    {
        SCOPED_TRACE (c.text);
        slider.setValue (c.value, juce::dontSendNotification);
        juce::Image image (juce::Image::RGB, 40, 200, true);
        lafTest::RecordingRenderer recorder (image);
        {
            // The inner scope ends the Graphics object before the recorder and the image are
            // examined.
            juce::Graphics g (recorder);
            // The style is ignored: the slider is always drawn vertically.
            lookAndFeel.drawLinearSlider (g, 0, 0, 40, 200, 100.0f, 0.0f, 0.0f,
                                          juce::Slider::LinearHorizontal, slider);
        }
        EXPECT_TRUE (recorder.drewText (c.text));
        EXPECT_NEAR (recorder.glyphs.front ().font.getHeight (), 9.6f, 1e-4f);
        EXPECT_EQ (recorder.glyphs.front ().font.getTypefacePtr ()->getName (), "Roboto Mono");

        // Track 2 pixels wide on x = 6.
        EXPECT_EQ (image.getPixelAt (5, 10), juce::Colour (0xffb9b9a4));
        EXPECT_EQ (image.getPixelAt (6, 190), juce::Colour (0xffb9b9a4));
        // A track two pixels wide centred on x = 6 covers columns 5 and 6, so column 8 must still
        // be black at a height far from both thumb and text.
        EXPECT_FALSE (hasInk (image.getPixelAt (8, 10)));

        // Ring of outer radius 0.74 × 6 about (6, 100), spokes out to 6 on both sides.
        const auto ring = lafTest::boundsWhere (image, isOrange);
        // The spokes set the width, 6 - 6 = 0 to 6 + 6 = 12, while the ring alone sets the height,
        // about 95.56 to 104.44.
        EXPECT_EQ (ring.getX (), 0);
        EXPECT_EQ (ring.getRight (), 12);
        EXPECT_NEAR (ring.getY (), 100 - 4.44, 1.0);
        EXPECT_NEAR (ring.getBottom (), 100 + 4.44, 1.0);
        EXPECT_FALSE (isOrange (image.getPixelAt (6, 100))); // the ring is hollow

        // The value right of the track, at the thumb.
        const auto text =
            lafTest::boundsWhere (image, [] (juce::Colour p)
                                  { return p.getRed () > 60 && p == p.withSaturation (0.0f); });
        // The predicate keeps pure greys brighter than 60. That leaves out the black background,
        // the orange thumb and the track, whose blue channel is lower than its red and green.
        EXPECT_GE (text.getX (), 14);
        EXPECT_NEAR (text.getCentreY (), 100, 4);
    }
}

TEST (MasterGainLabel, ColoursTheValueLabel)
{
    MasterGainLabel lookAndFeel;
    juce::Label label ("gain", "-6.00dB");
    // findColour falls back to the attached look and feel when the label has no colour of its own,
    // so this must come before the colour checks.
    label.setLookAndFeel (&lookAndFeel);
    EXPECT_EQ (label.findColour (juce::Label::outlineColourId), juce::Colour (0xff353838));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffbfbbb0));
    label.setSize (80, 20);
    const auto image =
        lafTest::render (80, 20, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label); });
    // The corner pixel belongs to the outline and its diagonal neighbour already to the
    // background, which pins the outline to one pixel.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff353838));
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0xff222324));
    // The label refers to the look and feel without owning it, so the link is cut before either
    // goes out of scope.
    label.setLookAndFeel (nullptr);
}

TEST (ImageButtonStyle, ImagesShrinkWithTheirProportionsInsideTheBorderButNeverGrow)
{
    ImageButtonStyle style;
    style.onColour = juce::Colour (0xff0000ff);
    style.offColour = juce::Colour (0xff222324);
    // The order is top, left, bottom, right. A 100 x 60 button therefore leaves an area of 80 x 44
    // at (10, 8) for the image.
    style.imageBorder = juce::BorderSize<int> (8, 10, 8, 10);
    style.imagePlacement = juce::RectanglePlacement (0x124);

    juce::ImageButton button;
    button.setSize (100, 60);

    struct Case
    {
        int w, h;
        juce::Rectangle<int> expected;
        bool toggled;
    };
    // The smaller of the two ratios sets the scale. 200 x 100 gives min(80/200, 44/100) = 0.4, so
    // 80 x 40, centred at y = 8 + 2. 20 x 10 already fits and keeps its size. 50 x 200 gives
    // 44/200 = 0.22, so 11 x 44.
    for (const auto c :
         {Case{200, 100, {10, 10, 80, 40}, false}, Case{20, 10, {40, 25, 20, 10}, true},
          Case{50, 200, {44, 8, 11, 44}, false}})
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        juce::Image picture (juce::Image::ARGB, c.w, c.h, true);
        picture.clear (picture.getBounds (), juce::Colours::red);
        button.setToggleState (c.toggled, juce::dontSendNotification);

        const auto image = lafTest::render (100, 60,
                                            [&] (juce::Graphics& g)
                                            {
                                                style.drawImageButton (
                                                    g, &picture, 0, 0, c.w, c.h,
                                                    juce::Colours::transparentBlack, 1.0f, button);
                                            });
        // Neither background passes as red: the on colour has no red at all and the off colour
        // only 34.
        const auto red = lafTest::boundsWhere (image, [] (juce::Colour p)
                                               { return p.getRed () > 128 && p.getGreen () < 60; });
        EXPECT_NEAR (red.getX (), c.expected.getX (), 1);
        EXPECT_NEAR (red.getY (), c.expected.getY (), 1);
        EXPECT_NEAR (red.getWidth (), c.expected.getWidth (), 1);
        EXPECT_NEAR (red.getHeight (), c.expected.getHeight (), 1);
        // Pixel (2, 2) lies in the border, where no image reaches, so it shows the fill chosen by
        // the toggle state.
        EXPECT_EQ (image.getPixelAt (2, 2), c.toggled ? style.onColour : style.offColour);
    }
}

TEST (TextButtonStyle, TheSymbolFillsTheButtonLessFourPixelsTopAndBottom)
{
    TextButtonStyle style;
    juce::TextButton button ("?");
    button.setSize (30, 30);

    // The raw glyph box decides which side limits the scale.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (monoTypefaces::bold ()), "?", 0.0f, 0.0f);
    juce::Path raw;
    glyphs.createPath (raw);
    const float ratio = raw.getBounds ().getWidth () / raw.getBounds ().getHeight ();
    // With 22 of 30 pixels of height available, height is the limiting side only while the glyph
    // is narrower than 30/22 of its height. The expectations below rely on that, so the test stops
    // here otherwise.
    ASSERT_LT (ratio, 30.0f / 22.0f);

    // Height is fixed at 30 - 2 * 4 = 22 and the width follows the ratio. A ratio of 0.5, for
    // instance, would give a width of 11 and x = 9.5.
    const auto bounds = style.createLabelPath (button).getBounds ();
    EXPECT_NEAR (bounds.getHeight (), 22.0f, 0.01f);
    EXPECT_NEAR (bounds.getWidth (), 22.0f * ratio, 0.01f);
    EXPECT_NEAR (bounds.getX (), (30.0f - 22.0f * ratio) / 2.0f, 0.01f);
    EXPECT_NEAR (bounds.getY (), 4.0f, 0.01f);

    // Drawn, the ink stays inside that box.
    const auto image = lafTest::render (
        30, 30, [&] (juce::Graphics& g) { style.drawButtonText (g, button, false, false); });
    const auto ink = lafTest::boundsWhere (image, hasInk);
    EXPECT_TRUE (bounds.expanded (1.0f).contains (ink.toFloat ()));
    EXPECT_GE (ink.getHeight (), 21);
}

TEST (TextButtonStyle, ColourFollowsToggleAndEnablementNeverHoverOrPress)
{
    TextButtonStyle style;
    juce::TextButton button ("?");
    button.setSize (30, 30);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, orange);

    // Captures the button by reference, so each call paints its current enablement and toggle
    // state.
    const auto draw = [&] (bool over, bool down)
    {
        return lafTest::render (
            30, 30, [&] (juce::Graphics& g) { style.drawButtonText (g, button, over, down); });
    };
    // Reads red alone, which is enough because the text measured with it is white.
    const auto brightest = [] (const juce::Image& image)
    {
        int level = 0;
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                level = juce::jmax (level, (int)image.getPixelAt (x, y).getRed ());
        return level;
    };

    const auto plain = draw (false, false);
    EXPECT_TRUE (sameImages (plain, draw (true, false)));
    EXPECT_TRUE (sameImages (plain, draw (true, true)));
    EXPECT_GE (brightest (plain), 250);

    button.setEnabled (false);
    // White at half strength over black comes to about 128.
    EXPECT_NEAR (brightest (draw (false, false)), 128, 2);
    // Must be undone before toggling, or the on colour would be painted for a disabled button.
    button.setEnabled (true);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = draw (false, false);
    EXPECT_GT (lafTest::countWhere (on, isOrange), 20);
    // White text would leave high blue values, so none above 40 shows that the on colour replaced
    // the off colour completely.
    EXPECT_EQ (lafTest::countWhere (on, [] (juce::Colour p) { return p.getBlue () > 40; }), 0);
}

TEST (TextButtonStyle, NothingShowsWithoutHeightOrText)
{
    TextButtonStyle style;
    juce::TextButton button ("?");
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    struct Case
    {
        int w, h;
        const char* text;
    };
    // A height of 8 less four pixels at top and bottom leaves nothing to scale into. The second
    // case has room but no glyph.
    for (const auto c : {Case{30, 8, "?"}, Case{30, 30, ""}})
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " '" + c.text + "'");
        button.setButtonText (c.text);
        button.setSize (c.w, c.h);
        const auto image = lafTest::render (
            c.w, c.h, [&] (juce::Graphics& g) { style.drawButtonText (g, button, false, false); });
        EXPECT_EQ (lafTest::countWhere (image, hasInk), 0);
    }
}
