/*
 * Builds the INTONIX settings panel, the instance-limit overlay and two button looks without a
 * window, and compares what they lay out and paint with fixed tables. The panel and overlay are
 * resized directly and asked for their bounds, while the button looks draw into an offscreen
 * image. Painted results are judged by single pixels, or by a colour search where the place of a
 * glyph depends on the font. The size tests create a fresh object per size, so an earlier layout
 * cannot influence a later result.
 */
#include "ui/editor/ContinuousIncrementalSlider.h"
#include "ui/editor/IntonixButtonLooks.h"
#include "ui/editor/IntonixMaxInstancesOverlay.h"
#include "ui/editor/IntonixSettings.h"
#include "ui/foundation/drawing/MonoFonts.h"

#include <gtest/gtest.h>

namespace
{
// Calls the look directly instead of painting the button, so a test can choose the highlighted and
// down flags without mouse input. The button must already have its size, and the image starts
// transparent, so a pixel the look leaves alone keeps alpha 0.
juce::Image paintedLook (juce::LookAndFeel_V2& look, juce::ToggleButton& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, button.getWidth (), button.getHeight (), true);
    juce::Graphics g (image);
    look.drawToggleButton (g, button, highlighted, down);
    return image;
}

// Accepts the first opaque pixel whose red, green and blue each differ from the wanted colour by
// at most the tolerance. Half-covered glyph edges over a transparent ground fail the alpha test;
// an empty image gives false.
bool imageHasColour (const juce::Image& image, juce::Colour colour, int tolerance)
{
    for (int y = 0; y < image.getHeight (); ++y)
        for (int x = 0; x < image.getWidth (); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha () == 255 && std::abs (p.getRed () - colour.getRed ()) <= tolerance
                && std::abs (p.getGreen () - colour.getGreen ()) <= tolerance
                && std::abs (p.getBlue () - colour.getBlue ()) <= tolerance)
                return true;
        }
    return false;
}
} // namespace

TEST (IntonixSettings, RowsHoldCaptionSliderAndValueLabelForEachSetting)
{
    IntonixComponents::Settings settings;
    const char* expected[][3] = {
        { "Sensitivity", "SENSITIVITY", "editLoop.intonix.sensitivityFactor" },
        { "Transients", "TRANSIENTS", "editLoop.intonix.transientFactor" },
        { "Smoothing", "SMOOTHING", "editLoop.intonix.smoothingFactor" },
        { "PitchCorrect", "PITCH CORRECT", "editLoop.intonix.pitchCorrectFactor" },
        { "DryWet", "DRY/WET", "editLoop.intonix.dryWetFactor" },
    };
    // Stops here on a different count, since the loop below indexes the rows up to 4.
    ASSERT_EQ (settings.getRows ().size (), 5);
    for (int i = 0; i < 5; ++i)
    {
        const auto& row = settings.getRows ().getReference (i);
        EXPECT_EQ (row.name, expected[i][0]);
        EXPECT_EQ (row.caption, expected[i][1]);
        EXPECT_EQ (row.path, expected[i][2]);

        // The row's name is also the key of its layout section; caption, value and slider are
        // reached by paths below it.
        auto* section = settings.getLayout ().getContentRoot ()->getSection (row.name);
        ASSERT_NE (section, nullptr) << row.name;
        auto* caption = dynamic_cast<juce::Label*> (section->getSection ("Label")->component.get ());
        auto* value = dynamic_cast<juce::Label*> (section->getSection ("Value/Label")->component.get ());
        auto* slider = dynamic_cast<ContinuousIncrementalSlider*> (section->getSection ("Value/Slider")->component.get ());
        ASSERT_TRUE (caption != nullptr && value != nullptr && slider != nullptr) << row.name;
        EXPECT_EQ (caption->getText (), row.caption);
        EXPECT_EQ (caption->findColour (juce::Label::textColourId), juce::Colour (0xffbfbbb0));
        EXPECT_TRUE (value->getText ().isEmpty ());
        EXPECT_EQ (value->findColour (juce::Label::textColourId), juce::Colours::white);
        EXPECT_EQ (caption->getBorderSize (), juce::BorderSize<int> (0));
    }
}

TEST (IntonixSettings, RowsScaleWithThePanel)
{
    struct Case
    {
        int width, height;
        int spacing, labelHeight, sliderWidth;
    };
    // The slider takes 87% of the panel width (300 gives 261), and the gap is a twentieth of the
    // height, rounded down (250 gives 12). At height 0 the labels still keep one pixel.
    const Case cases[] = {
        { 300, 400, 20, 29, 261 },
        { 300, 0, 0, 1, 261 },
        { 500, 250, 12, 17, 435 },
    };
    for (const auto& c : cases)
    {
        IntonixComponents::Settings settings;
        settings.setSize (c.width, c.height);
        auto* content = settings.getLayout ().getContentRoot ();
        ASSERT_EQ (content->children.size (), 5);
        for (int i = 0; i < content->children.size (); ++i)
        {
            auto* row = content->children[i];
            EXPECT_EQ (row->getSection ("Label")->bounds.getHeight (), c.labelHeight) << c.height << " row " << i;
            EXPECT_EQ (row->getSection ("Value/Label")->bounds.getHeight (), c.labelHeight) << c.height << " row " << i;
            EXPECT_EQ (row->getSection ("Value/Slider")->bounds.getWidth (), c.sliderWidth) << c.width << " row " << i;
            EXPECT_EQ (row->getSection ("Label")->component->getHeight (), c.labelHeight);
            // The first row has no row above it to measure a gap from.
            if (i > 0 && c.height > 0)
            {
                EXPECT_EQ (row->bounds.getY () - content->children[i - 1]->bounds.getBottom (), c.spacing)
                    << c.height << " row " << i;
            }
        }
    }
}

TEST (IntonixMaxInstancesOverlay, DiscAndTextBoxFollowTheSize)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<float> disc;
        juce::Rectangle<int> box;
    };
    // In the 340 by 170 case the disc is 300 wide and the text box is inset by a tenth of that on
    // all four sides: x is 20 + 30 = 50, y is 10 + 30 = 40, and 240 by 90 remains.
    const Case cases[] = {
        { 170, 170, { 10.0f, 10.0f, 150.0f, 150.0f }, { 25, 25, 120, 120 } },
        { 340, 170, { 20.0f, 10.0f, 300.0f, 150.0f }, { 50, 40, 240, 90 } },
        { 0, 0, { 0.0f, 0.0f, 0.0f, 0.0f }, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        IntonixMaxInstancesOverlay overlay;
        overlay.setSize (c.width, c.height);
        const auto disc = overlay.getDiscArea ();
        EXPECT_NEAR (disc.getX (), c.disc.getX (), 1.0e-3f);
        EXPECT_NEAR (disc.getY (), c.disc.getY (), 1.0e-3f);
        EXPECT_NEAR (disc.getWidth (), c.disc.getWidth (), 1.0e-3f);
        EXPECT_NEAR (disc.getHeight (), c.disc.getHeight (), 1.0e-3f);
        EXPECT_EQ (overlay.getTextBox (), c.box) << c.width << "x" << c.height;
    }

    EXPECT_EQ (IntonixMaxInstancesOverlay::message,
               juce::String ("Maximum number of INTONIX instances reached!\n\n"
                             "To use more INTONIX instances deactivate INTONIX on other loops or increase "
                             "the maximum number of instances in preferences."));

    IntonixMaxInstancesOverlay overlay;
    overlay.setSize (170, 170);
    juce::Image image (juce::Image::ARGB, 170, 170, true);
    {
        juce::Graphics g (image);
        overlay.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha (), 0); // outside the disc
    // The disc's centre is (85, 85) and its radius 75, so this pixel, 70 away, is inside it. The
    // alpha shows that the disc is translucent.
    EXPECT_EQ (image.getPixelAt (15, 85).getAlpha (), 0xb2); // inside the disc, left of the text
    // The search counts opaque pixels only and the bare disc is translucent, so a match has to
    // come from the text.
    EXPECT_TRUE (imageHasColour (image.getClippedImage ({ 25, 25, 120, 120 }), juce::Colour (0xffbfbbb0), 40));
}

TEST (IntonixButtonLooks, TabDotsShowOnlyTheSelection)
{
    IntonixComponents::TabButtonLookAndFeel look;
    EXPECT_EQ (IntonixComponents::TabButtonLookAndFeel::selectedColour.getARGB (), 0xffdddbd5u);
    EXPECT_EQ (IntonixComponents::TabButtonLookAndFeel::unselectedColour.getARGB (), 0xff5d5e5eu);
    juce::ToggleButton button;
    button.setSize (18, 18);
    // The two low bits of flags stand for highlighted and down, so four values cover their
    // combinations in both toggle states.
    for (bool selected : { false, true })
        for (int flags = 0; flags < 4; ++flags)
        {
            button.setToggleState (selected, juce::dontSendNotification);
            const auto image = paintedLook (look, button, (flags & 1) != 0, (flags & 2) != 0);
            const auto expected = selected ? IntonixComponents::TabButtonLookAndFeel::selectedColour
                                           : IntonixComponents::TabButtonLookAndFeel::unselectedColour;
            EXPECT_EQ (image.getPixelAt (9, 9), expected) << selected << flags;
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha (), 0) << selected << flags;
        }
}

TEST (IntonixButtonLooks, OnOffButtonsShowTheirStateInFaceAndText)
{
    IntonixComponents::OnOffButtonLookAndFeel look (getMonoFontSecondary (12.0f));
    // The font height comes from the button height, 0.72 * 40 = 28.8, and not from the 12 points
    // of the font passed in.
    EXPECT_FLOAT_EQ (look.getTextFont (40.0f).getHeight (), 28.8f);
    juce::ToggleButton button ("ON");
    button.setSize (80, 40);
    struct Case
    {
        bool on;
        juce::Colour face, text, absent;
    };
    // The absent colour is the text colour of the opposite state, so a label painted for the wrong
    // state fails twice.
    const Case cases[] = { { true, juce::Colour (0xff353838), juce::Colour (0xffff5c00), juce::Colour (0xffbfbbb0) },
                           { false, juce::Colour (0xff292a2b), juce::Colour (0xffbfbbb0), juce::Colour (0xffff5c00) } };
    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = paintedLook (look, button, true, true);
        EXPECT_EQ (image.getPixelAt (1, 1), c.face) << c.on;
        EXPECT_TRUE (imageHasColour (image, c.text, 10)) << c.on;
        EXPECT_FALSE (imageHasColour (image, c.absent, 10)) << c.on;
    }
}
