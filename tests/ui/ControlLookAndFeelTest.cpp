/*
 * Draws combo boxes, toggle buttons and sliders through their look and feels into off-screen
 * images, then checks the pixels against hand-drawn references, colour bounds or recorded glyphs.
 * The combo box tests share a 200 by 24 box with a fixed border, and either call one drawing
 * method directly or take a snapshot that also holds the child label. The toggle button tests draw
 * through a recorder, which keeps glyphs and fonts as well as pixels. Expected positions are
 * worked out from the border, the component size and the measured font.
 */
#include "tests/ui/LookAndFeelTestSupport.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/lookandfeel/ComboBoxLookAndFeel.h"
#include "ui/foundation/lookandfeel/SliderLookAndFeel.h"
#include "ui/foundation/lookandfeel/ToggleButtonLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using lafTest::orange;
using lafTest::sameImages;
// The fill expected behind the combo box text. Its red of 0x22 lies well below the thresholds 0x40
// and 0x60 that tell ink from background.
const juce::Colour field (0xff222324);
// Top, left, bottom, right: a 200 by 24 box keeps 192 by 20 pixels inside it, starting at (4, 2).
const juce::BorderSize<int> border (2, 4, 2, 4);


// Reads red alone, which is enough for white ink on a nearly grey fill. An empty area gives 0.
int brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    int level = 0;
    for (int y = area.getY (); y < area.getBottom (); ++y)
        for (int x = area.getX (); x < area.getRight (); ++x)
            level = juce::jmax (level, (int)image.getPixelAt (x, y).getRed ());
    return level;
}

// Paints the children too, so the label's text is in the picture, unlike in the tests that call
// drawComboBox directly. The component needs its size beforehand.
juce::Image snapshot (juce::Component& c)
{
    return lafTest::render (c.getWidth (), c.getHeight (),
                            [&] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
}

/** A combo box with its own look and feel, detached again before either goes. */
struct StyledBox
{
    StyledBox (const juce::String& caption, ComboBoxLookAndFeel::ComboBoxStringModifier* modifier)
        : lookAndFeel (caption, juce::Colours::white, modifier, border)
    {
        // Set before the size, so the layout that setSize triggers already goes through this look
        // and feel.
        box.setLookAndFeel (&lookAndFeel);
        box.setSize (200, 24);
    }
    ~StyledBox () { box.setLookAndFeel (nullptr); }

    // Declared ahead of the box: members are destroyed in reverse order, so the look and feel
    // outlives the box that used it.
    ComboBoxLookAndFeel lookAndFeel;
    juce::ComboBox box;
};
} // namespace

TEST (ComboBoxLookAndFeel, CaptionIsDrawnInCapitalsAndTheLabelStartsAfterIt)
{
    for (const juce::String caption : {"", "key"})
    {
        SCOPED_TRACE (caption);
        StyledBox styled (caption, nullptr);
        auto& label = *dynamic_cast<juce::Label*> (styled.box.getChildComponent (0));
        const auto font = getMonoFont (20.0f);
        const int captionWidth = (int)std::ceil (font.getStringWidthFloat (caption.toUpperCase ()));
        // The label starts right after the caption and ends at x = 188 whatever the caption's
        // width, 8 pixels short of the right border at 196. Without a caption that is x = 4 and
        // 184 wide.
        EXPECT_EQ (label.getBounds (),
                   juce::Rectangle<int> (4 + captionWidth, 2, 200 - 4 - captionWidth - 4 - 8, 20));
        EXPECT_EQ (captionWidth == 0, caption.isEmpty ());

        // Without room for the chevron only the caption is drawn: compare with the caption
        // drawn in capitals by hand.
        const auto drawn = lafTest::render (
            200, 24,
            [&] (juce::Graphics& g)
            { styled.lookAndFeel.drawComboBox (g, 200, 24, false, 196, 0, 4, 24, styled.box); });
        // The reference picture: the given text on the plain fill, in the same font and inside the
        // border. Passing the caption in either case shows which spelling was drawn.
        const auto captionIn = [&] (const juce::String& text)
        {
            return lafTest::render (200, 24,
                                    [&] (juce::Graphics& g)
                                    {
                                        g.fillAll (field);
                                        g.setFont (font);
                                        g.setColour (juce::Colours::white);
                                        drawFittedLabelText (g, text, {4.0f, 2.0f, 192.0f, 20.0f},
                                                             juce::Justification::centredLeft, 1,
                                                             0.7f);
                                    });
        };
        EXPECT_TRUE (sameImages (drawn, captionIn (caption.toUpperCase ())));
        // The lower-case reference must differ, or the match above would not prove capitals. For
        // an empty caption both references are the same, so the check is that no pixel leaves the
        // fill colour.
        if (caption.isNotEmpty ())
            EXPECT_FALSE (sameImages (drawn, captionIn (caption)));
        else
            EXPECT_EQ (lafTest::countWhere (drawn, [] (juce::Colour c) { return c != field; }), 0);
    }
}

TEST (ComboBoxLookAndFeel, ChevronEndsAtTheRightBorderAndVanishesWithoutButtonRoom)
{
    StyledBox styled ("", nullptr);
    // White over the fill passes 0x40 from about 14% coverage, so the faintest antialiased edge
    // pixels are not counted.
    const auto ink = [] (juce::Colour c) { return c.getRed () > 0x40; };
    struct Case
    {
        int buttonW;
        bool visible;
    };
    // A button as wide as the right border (4) or narrower (2) leaves no room; 30 leaves 26 pixels
    // beside the border.
    for (const auto c : {Case{4, false}, Case{2, false}, Case{30, true}})
    {
        SCOPED_TRACE (c.buttonW);
        const auto image = lafTest::render (200, 24,
                                            [&] (juce::Graphics& g)
                                            {
                                                styled.lookAndFeel.drawComboBox (
                                                    g, 200, 24, false, 200 - c.buttonW, 0,
                                                    c.buttonW, 24, styled.box);
                                            });
        const auto bounds = lafTest::boundsWhere (image, ink);
        if (!c.visible)
        {
            EXPECT_TRUE (bounds.isEmpty ());
            continue;
        }
        // size = min(0.4 × ascent, 24, 26); the chevron spans S wide up to x = 196.
        const int s = (int)(0.4f * getMonoFont (20.0f).getAscent ());
        EXPECT_NEAR (bounds.getX (), 196 - s, 1);
        EXPECT_NEAR (bounds.getRight (), 196, 1);
        // The halves of s cancel out, so the expected centre is 13 for an even s and 14 for an odd
        // one.
        EXPECT_NEAR (bounds.getCentreY (), (24 - s) / 2.0 + (s % 2) + 1 + s / 2.0, 1.5);
    }
}

TEST (ComboBoxLookAndFeel, DisabledBoxOrParentDrawsCaptionChevronAndEmptyTextAtHalfAlpha)
{
    juce::Component parent;
    StyledBox styled ("cap", nullptr);
    parent.addAndMakeVisible (styled.box);
    // No item is added, so the box has nothing selected and shows this text, which has to dim
    // along with the rest.
    styled.box.setTextWhenNothingSelected ("WWW");
    // The label's left edge divides caption from text, so each area is measured by itself and a
    // bright part cannot hide behind a dimmed one.
    const int captionRight = styled.box.getChildComponent (0)->getX ();
    const juce::Rectangle<int> captionArea (0, 0, captionRight, 24);
    const juce::Rectangle<int> textArea (captionRight, 0, 120, 24);
    const juce::Rectangle<int> chevronArea (180, 0, 20, 24);

    enum Case
    {
        enabled,
        boxDisabled,
        parentDisabled
    };
    for (const auto c : {enabled, boxDisabled, parentDisabled})
    {
        SCOPED_TRACE (c);
        // Both flags are set on each pass, so nothing is left over from the case before. A JUCE
        // component counts as disabled when its parent is, which the third case relies on.
        styled.box.setEnabled (c != boxDisabled);
        parent.setEnabled (c != parentDisabled);
        const auto image = snapshot (styled.box);
        for (const auto area : {captionArea, textArea, chevronArea})
        {
            const int level = brightest (image, area);
            SCOPED_TRACE (area.toString ());
            if (c == enabled)
                EXPECT_GE (level, 0xf0);
            else
            {
                // White at half alpha over 0x22 gives 0x90; where the chevron's two strokes
                // cross, their coverages add up a little more, never to full white.
                EXPECT_GT (level, 0x60);
                // The lower bound shows that the part is still drawn, the upper one that it was
                // not left at full white.
                EXPECT_LE (level, 0xb0);
            }
        }
    }
}

TEST (ComboBoxLookAndFeel, UpperCaseModifierChangesWhatIsShownNotTheItems)
{
    StyledBox upper ("", new ComboBoxLookAndFeel::ToUpperCaseModifier ());
    StyledBox plain ("", nullptr);
    upper.box.addItem ("major", 1);
    plain.box.addItem ("MAJOR", 1);
    upper.box.setSelectedId (1, juce::dontSendNotification);
    plain.box.setSelectedId (1, juce::dontSendNotification);

    // The modifier works at drawing time only: the stored text stays in lower case, while the
    // picture equals that of an unmodified box holding the capitals.
    EXPECT_EQ (upper.box.getText (), "major");
    EXPECT_EQ (upper.box.getItemText (0), "major");
    EXPECT_TRUE (sameImages (snapshot (upper.box), snapshot (plain.box)));

    // Draws one active, unticked item with no highlight, submenu, shortcut or icon, so two
    // pictures can differ only through the text and the look and feel.
    const auto menuItem = [] (ComboBoxLookAndFeel& lookAndFeel, const juce::String& text)
    {
        return lafTest::render (150, 20,
                                [&] (juce::Graphics& g)
                                {
                                    lookAndFeel.drawPopupMenuItem (g, {0, 0, 150, 20}, false, true,
                                                                   false, false, false, text, {},
                                                                   nullptr, nullptr);
                                });
    };
    EXPECT_TRUE (
        sameImages (menuItem (upper.lookAndFeel, "major"), menuItem (plain.lookAndFeel, "MAJOR")));
    // The counter-check: without a modifier the two spellings look different, so the match above
    // comes from the modifier.
    EXPECT_FALSE (
        sameImages (menuItem (plain.lookAndFeel, "major"), menuItem (plain.lookAndFeel, "MAJOR")));
}

TEST (ComboBoxLookAndFeel, AnEmptyModifiedTextShowsTheLabelsOwnText)
{
    struct Emptying : public ComboBoxLookAndFeel::ComboBoxStringModifier
    {
        // Returns nothing for whatever text it gets, so the box would appear blank if this result
        // were drawn as it is.
        juce::String modify (const juce::String&) override { return {}; }
    };
    StyledBox emptied ("", new Emptying ());
    StyledBox plain ("", nullptr);
    for (auto* styled : {&emptied, &plain})
    {
        styled->box.addItem ("keep", 1);
        styled->box.setSelectedId (1, juce::dontSendNotification);
    }
    EXPECT_TRUE (sameImages (snapshot (emptied.box), snapshot (plain.box)));
}

TEST (ToggleButtonLookAndFeel, BracketedMarkThenTextInAFontCappedAtThirtyPixels)
{
    ToggleButtonLookAndFeel lookAndFeel;
    juce::ToggleButton button ("Loop");
    // With tick and text colours both white, orange pixels in the picture cannot come from the
    // button's own colours.
    button.setColour (juce::ToggleButton::tickColourId, juce::Colours::white);
    button.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    struct Case
    {
        int height;
        float fontHeight;
        bool on;
    };
    // The font is as high as the button up to 30: 20 stays 20, while 31, just past the cap, and 40
    // both give 30.
    for (const auto c : {Case{40, 30.0f, true}, Case{20, 20.0f, false}, Case{31, 30.0f, false}})
    {
        SCOPED_TRACE (c.height);
        button.setSize (200, c.height);
        button.setToggleState (c.on, juce::dontSendNotification);
        juce::Image image (juce::Image::RGB, 200, c.height, true);
        lafTest::RecordingRenderer recorder (image);
        {
            // The block ends the Graphics before the image and the glyphs are read.
            juce::Graphics g (recorder);
            lookAndFeel.drawToggleButton (g, button, false, false);
        }
        EXPECT_TRUE (recorder.drewText (c.on ? "[x] Loop" : "[ ] Loop"));
        for (const auto& glyph : recorder.glyphs)
            EXPECT_FLOAT_EQ (glyph.font.getHeight (), c.fontHeight);
        // Orange must appear exactly when the button is on.
        EXPECT_EQ (lafTest::countWhere (image, [] (juce::Colour p)
                                        { return lafTest::isShadeOf (p, orange); }) > 0,
                   c.on);
    }
}

TEST (ToggleButtonLookAndFeel, ATextWiderThanTheButtonNarrowsToFitInsteadOfBeingCut)
{
    ToggleButtonLookAndFeel lookAndFeel;
    juce::ToggleButton button ("Always enable synchronized INTONIX playback in library browser");
    const juce::String shown = "[ ] " + button.getButtonText ();
    // Measured at 20 pixels because the button is 20 high, below the cap of 30, and with the
    // brackets, since they take up width too.
    const float natural = getMonoFontSecondary (20.0f).getStringWidthFloat (shown);
    struct Case
    {
        int width;
        float scale; // expected horizontal scale of the text
    };
    // Widths are whole pixels, so the middle scale uses the truncated width: a natural width of
    // 505 gives 454 pixels and a scale of 454 / 505, about 0.899.
    const Case cases[] = {{(int)natural + 20, 1.0f},
                          {(int)(natural * 0.9f), (float)(int)(natural * 0.9f) / natural},
                          {(int)(natural * 0.5f), 0.7f}}; // never below 0.7: cut beyond that
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        button.setSize (c.width, 20);
        juce::Image image (juce::Image::RGB, c.width, 20, true);
        lafTest::RecordingRenderer recorder (image);
        {
            juce::Graphics g (recorder);
            lookAndFeel.drawToggleButton (g, button, false, false);
        }
        ASSERT_FALSE (recorder.glyphs.empty ());
        EXPECT_NEAR (recorder.glyphs.front ().font.getHorizontalScale (), c.scale, 0.001f);
        // At the floor of 0.7 the text is still wider than a button of half its natural width, so
        // neither the full text nor its right end can be checked there.
        if (c.scale > 0.7f)
        {
            EXPECT_TRUE (recorder.drewText (shown));
            EXPECT_LE (recorder.span ().getEnd (), (float)c.width + 0.5f);
        }
    }
}

TEST (SliderLookAndFeel, TrackAndRingThumbFollowTheHeight)
{
    SliderLookAndFeel lookAndFeel;
    juce::Slider slider;
    slider.setSize (200, 22);
    const auto image =
        lafTest::render (200, 22,
                         [&] (juce::Graphics& g)
                         {
                             // The 50 by 50 area and the vertical style do not match the slider.
                             // The checks below expect a horizontal track over the component's own
                             // 200 by 22, with the thumb at position 100.
                             lookAndFeel.drawLinearSlider (g, 0, 0, 50, 50, 100.0f, 0.0f, 0.0f,
                                                           juce::Slider::LinearVertical, slider);
                         });
    const juce::Colour trackColour (0xffb9b9a4);
    const auto isTrack = [&] (juce::Colour c) { return lafTest::isShadeOf (c, trackColour, 20); };
    const auto isThumb = [] (juce::Colour c) { return lafTest::isShadeOf (c, orange, 20); };

    // Radius 10: the track runs from 10 to 190, 1.1 thick about y = 11.
    const auto track = lafTest::boundsWhere (image.getClippedImage ({0, 0, 80, 22}), isTrack);
    // The clip stops at 80, short of the thumb, so 10 to 80 is 70 wide. A 1.1 thick line about y =
    // 11 covers 10.45 to 11.55 and so touches rows 10 and 11.
    EXPECT_EQ (track, juce::Rectangle<int> (10, 10, 70, 2));
    // Coordinates count from the clip's left edge at 120, so the track's end at 190 appears as 70.
    EXPECT_EQ (lafTest::boundsWhere (image.getClippedImage ({120, 0, 80, 22}), isTrack),
               juce::Rectangle<int> (0, 10, 70, 2));

    // Spokes up and down to the radius; the ring 7.4 wide each side.
    const auto thumb = lafTest::boundsWhere (image, isThumb);
    // The centre at y = 11 less and plus the radius of 10.
    EXPECT_EQ (thumb.getY (), 1);
    EXPECT_EQ (thumb.getBottom (), 21);
    EXPECT_NEAR (thumb.getX (), 100 - 7.4, 1.0);
    EXPECT_NEAR (thumb.getRight (), 100 + 7.4, 1.0);
    EXPECT_FALSE (isThumb (image.getPixelAt (100, 11))); // hollow
}
