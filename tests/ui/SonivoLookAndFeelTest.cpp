/*
 * Calls the drawing, sizing and placing methods of the look-and-feel directly and compares the
 * results with exact numbers. Most drawing goes into a small off-screen image whose pixels are
 * then read, either one by one or as the bounds of the pixels of a given colour. Where font or
 * wording matters, a recording renderer keeps the glyphs as well. The tests share no state: each
 * creates its own look-and-feel and components, and tables of cases cover the limits at which a
 * result changes.
 */
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"
#include "tests/ui/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using lafTest::isOrange;
using lafTest::orange;
const juce::Colour white (0xffffffff);

bool isWhite (juce::Colour c)
{
    return lafTest::isShadeOf (c, white, 60);
}
} // namespace

TEST (SonivoLookAndFeel, ScrollThumbGripLinesAreCentredTwoPixelsApartAtMostTen)
{
    SonivoLookAndFeel lookAndFeel;
    juce::ScrollBar bar (true);
    bar.setLookAndFeel (&lookAndFeel);
    const auto thumb = bar.findColour (juce::ScrollBar::thumbColourId);
    // The lines are found by exact colour, so the expected shade is derived from the bar's own
    // thumb colour in place of a constant.
    const auto grip = thumb.brighter (0.4f);
    EXPECT_EQ (thumb, juce::Colour (0xff666667));

    struct Case
    {
        int thumbSize, lines;
    };
    // Up to a thumb size of 18 the count is half the size rounded down, so 5 gives 2 and 18 gives
    // 9. At 19 it is already at the limit of ten, where halving would still give nine.
    for (const auto c :
         {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{5, 2}, Case{18, 9}, Case{19, 10}, Case{60, 10}})
    {
        SCOPED_TRACE (c.thumbSize);
        const int start = 20;
        for (const bool vertical : {true, false})
        {
            SCOPED_TRACE (vertical);
            const int length = 120;
            const auto image = lafTest::render (vertical ? 10 : length, vertical ? length : 10,
                                                [&] (juce::Graphics& g)
                                                {
                                                    lookAndFeel.drawScrollbar (
                                                        g, bar, 0, 0, vertical ? 10 : length,
                                                        vertical ? length : 10, vertical, start,
                                                        c.thumbSize, true, true);
                                                });
            std::vector<int> at;
            // Walks along the middle of the bar in its long direction, so the positions are
            // collected in ascending order and the i-th entry is the i-th line.
            for (int p = 0; p < length; ++p)
            {
                const auto pixel = vertical ? image.getPixelAt (5, p) : image.getPixelAt (p, 5);
                if (pixel == grip)
                {
                    at.push_back (p);
                    // A line crosses the whole bar.
                    EXPECT_EQ (vertical ? image.getPixelAt (0, p) : image.getPixelAt (p, 0), grip);
                    EXPECT_EQ (vertical ? image.getPixelAt (9, p) : image.getPixelAt (p, 9), grip);
                }
            }
            ASSERT_EQ ((int)at.size (), c.lines);
            // With a thumb of 18 starting at 20 the centre is 29, and the nine lines lie at 20, 22
            // and so on up to 36. With a thumb of 60 the centre is 50 and the ten lines run from
            // 40 to 58.
            const int centre = start + c.thumbSize / 2;
            for (int i = 0; i < c.lines; ++i)
                EXPECT_EQ (at[(size_t)i], centre - c.lines + 2 * i);
            // Track outside the thumb, thumb colour where there is no line.
            const auto track = vertical ? image.getPixelAt (5, 2) : image.getPixelAt (2, 5);
            // Position 2 lies before the thumb's start at 20, so the pixel shows the track
            // whatever the thumb size is.
            EXPECT_EQ (track, juce::Colour (0xff292a2b));
        }
    }
    bar.setLookAndFeel (nullptr);
}

TEST (SonivoLookAndFeel, TickBoxIsWhiteBracketsAroundAnOrangeMarkFromXLessFive)
{
    SonivoLookAndFeel lookAndFeel;
    juce::ToggleButton toggle;
    struct Case
    {
        float x;
        bool ticked;
    };
    for (const auto c :
         {Case{30.0f, true}, Case{30.0f, false}, Case{3.0f, true}, Case{12.6f, false}})
    {
        SCOPED_TRACE (juce::String (c.x) + (c.ticked ? " ticked" : " blank"));
        const auto image =
            lafTest::render (120, 30,
                             [&] (juce::Graphics& g)
                             {
                                 // The upper limit for the width further down measures "[x]" at
                                 // this same height of 16, so the two numbers must change
                                 // together.
                                 g.setFont (16.0f);
                                 lookAndFeel.drawTickBox (g, toggle, c.x, 5.0f, 20.0f, 20.0f,
                                                          c.ticked, true, false, false);
                             });
        const auto whiteArea = lafTest::boundsWhere (image, isWhite);
        const auto orangeArea = lafTest::boundsWhere (image, isOrange);
        ASSERT_FALSE (whiteArea.isEmpty ());
        // The box starts five pixels left of x but not before 0. An x of 30 gives 25, 12.6 gives
        // 7.6 and rounds to 8, and 3 would give -2 and is held at 0.
        const int left = (int)std::lround (juce::jmax (0.0f, c.x - 5.0f));
        EXPECT_GE (whiteArea.getX (), left);
        // A glyph need not fill its cell up to the edge, so the first white pixel may come up to
        // four pixels after the start of the box.
        EXPECT_LE (whiteArea.getX (), left + 4);
        // Three characters of the default font, no more.
        EXPECT_LE (whiteArea.getRight (),
                   left + (int)std::ceil (juce::Font (16.0f).getStringWidthFloat ("[x]")) + 1);
        if (c.ticked)
        {
            // The mark has to lie strictly between the brackets, so the orange area must start
            // after the white one and end before it.
            ASSERT_FALSE (orangeArea.isEmpty ());
            EXPECT_GT (orangeArea.getX (), whiteArea.getX ());
            EXPECT_LT (orangeArea.getRight (), whiteArea.getRight ());
        }
        else
            EXPECT_TRUE (orangeArea.isEmpty ());
    }
}

TEST (SonivoLookAndFeel, ATickBoxStaysOnOneLineWhenDrawnInTheDefaultFont)
{
    // As the device selector's channel list draws it: the graphics context's font is the
    // framework's default, the one the box's text takes, so the box is exactly as wide as its
    // text, and a blank mark must not break it into "[" above "]".
    SonivoLookAndFeel lookAndFeel;
    juce::ToggleButton toggle;
    for (const bool ticked : {false, true})
    {
        SCOPED_TRACE (ticked ? "ticked" : "blank");
        // The box covers rows 20 to 39 of an image 60 high, so text broken over several lines
        // would still be drawn in part and would raise the measured height.
        const auto image =
            lafTest::render (120, 60,
                             [&] (juce::Graphics& g) {
                                 lookAndFeel.drawTickBox (g, toggle, 20.0f, 20.0f, 20.0f, 20.0f,
                                                          ticked, true, false, false);
                             });
        const auto whiteArea = lafTest::boundsWhere (image, isWhite);
        ASSERT_FALSE (whiteArea.isEmpty ());
        EXPECT_LE (whiteArea.getHeight (), (int)std::ceil (juce::Font ().getHeight ()));
        // Three pixels are allowed for the empty margins of the outer glyphs, which count in the
        // string width but leave no ink.
        EXPECT_GE (whiteArea.getWidth (),
                   (int)juce::Font ().getStringWidthFloat (ticked ? "[x]" : "[ ]") - 3);
    }
}

TEST (SonivoLookAndFeel, AlertIconSizeFollowsTheHeightAndTextStartsAfterTheIcon)
{
    SonivoLookAndFeel lookAndFeel;
    // The colour of the icon as it ends up on the alert's background: an orange with an alpha of
    // 0x40, about a quarter, laid over the dark grey.
    const auto iconColour = juce::Colour (0xff292a2b).overlaidWith (juce::Colour (0x40ff5c00));
    for (const auto type :
         {juce::MessageBoxIconType::InfoIcon, juce::MessageBoxIconType::QuestionIcon,
          juce::MessageBoxIconType::NoIcon})
    {
        SCOPED_TRACE ((int)type);
        juce::AlertWindow alert ("Title", "Message", type);
        alert.setLookAndFeel (&lookAndFeel);
        alert.setSize (300, 30);

        juce::AttributedString text;
        text.append ("Message text", juce::Font (12.0f), white);
        juce::TextLayout layout;
        layout.createLayout (text, 200.0f);
        const juce::Rectangle<int> textArea (10, 5, 280, 20);

        const auto image = lafTest::render (
            300, 30,
            [&] (juce::Graphics& g) { lookAndFeel.drawAlertBox (g, alert, textArea, layout); });
        // Icon size 50: the circle spans (-5, -5) to (45, 45).
        const auto tinted = [&] (int x, int y)
        {
            const auto p = image.getPixelAt (x, y);
            return std::abs (p.getRed () - iconColour.getRed ()) <= 3 &&
                   std::abs (p.getGreen () - iconColour.getGreen ()) <= 3 &&
                   std::abs (p.getBlue () - iconColour.getBlue ()) <= 3;
        };
        const auto whiteText = lafTest::boundsWhere (image, isWhite);
        ASSERT_FALSE (whiteText.isEmpty ());
        if (type == juce::MessageBoxIconType::NoIcon)
        {
            EXPECT_FALSE (tinted (40, 20));
            // Without an icon the text begins within 10 pixels of the text area's left edge, so no
            // space is kept for one.
            EXPECT_LT (whiteText.getX (), textArea.getX () + 10);
        }
        else
        {
            // The circle has its centre at (20, 20) and a radius of 25. The points (40, 20) and
            // (3, 5) are 20 and about 22.7 away and so inside, while (47, 10) is about 28.8 away
            // and outside. Together they pin the size, which a single point would not.
            EXPECT_TRUE (tinted (40, 20));
            EXPECT_TRUE (tinted (3, 5));
            EXPECT_FALSE (tinted (47, 10)); // inside a circle of 130
            EXPECT_GE (whiteText.getX (), textArea.getX () + 80);
        }
        // A 1-pixel outline around the whole alert.
        EXPECT_EQ (image.getPixelAt (150, 0), juce::Colour (0xff0d0d0d));
        EXPECT_EQ (image.getPixelAt (299, 15), juce::Colour (0xff0d0d0d));
        alert.setLookAndFeel (nullptr);
    }
}

TEST (SonivoLookAndFeel, TooltipGoesRightAndBelowUpToTheCentreElseLeftAndAbove)
{
    SonivoLookAndFeel lookAndFeel;
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    // The parent's exact centre still counts as the right and lower case: 500 + 24 = 524 and 400 +
    // 6 = 406.
    const auto atCentre = lookAndFeel.getTooltipBounds ("Tip text", {500, 400}, parent);
    EXPECT_EQ (atCentre.getX (), 524);
    EXPECT_EQ (atCentre.getY (), 406);

    // One pixel past the centre in both directions moves the box to the other side of the mouse,
    // where it ends at 489 and 395. The width must not depend on the side.
    const auto past = lookAndFeel.getTooltipBounds ("Tip text", {501, 401}, parent);
    EXPECT_EQ (past.getRight (), 501 - 12);
    EXPECT_EQ (past.getBottom (), 401 - 6);
    EXPECT_EQ (past.getWidth (), atCentre.getWidth ());
    // The box adds 14 pixels to the width of its text, as the limit of 414 for 400 pixels of text
    // shows, so a larger width proves that the text was measured.
    EXPECT_GT (atCentre.getWidth (), 14);

    // Near an edge the box stays inside the parent area.
    const auto corner = lookAndFeel.getTooltipBounds ("Tip text", {990, 5}, {0, 0, 1000, 30});
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1000, 30).contains (corner));

    // Long tips wrap at 400 pixels of text.
    const auto longTip =
        lookAndFeel.getTooltipBounds (juce::String::repeatedString ("word ", 80), {10, 10}, parent);
    EXPECT_LE (longTip.getWidth (), 414);
    EXPECT_GT (longTip.getHeight (), atCentre.getHeight ());
}

TEST (SonivoLookAndFeel, PopupItemSizesFollowThePopupFontHeight)
{
    SonivoLookAndFeel lookAndFeel;
    EXPECT_FLOAT_EQ (lookAndFeel.popupFontHeight, 14.0f);
    for (const float height : {14.0f, 20.0f, 9.5f})
    {
        SCOPED_TRACE (height);
        lookAndFeel.popupFontHeight = height;
        int w = 0, h = 0;
        // The 99 is the standard item height handed in by the caller. The expected results depend
        // on the font height alone, so this value has to be ignored.
        lookAndFeel.getIdealPopupMenuItemSize ("Item", false, 99, w, h);
        // The product is cut off, not rounded: 14 gives 15.4 and so 15, and 9.5 gives 10.45 and so
        // 10.
        EXPECT_EQ (h, (int)(height * 1.1f));
        const auto font = lookAndFeel.getPopupMenuFont ();
        EXPECT_FLOAT_EQ (font.getHeight (), height);
        // The width is that of the text, rounded up, plus one font height as padding, so the
        // padding grows with the font.
        EXPECT_EQ (w, (int)(std::ceil (font.getStringWidthFloat ("Item")) + height));
        // A separator gets half the height of an item in integer division, so the 15 of the
        // 14-point font becomes 7.
        lookAndFeel.getIdealPopupMenuItemSize ("", true, 99, w, h);
        EXPECT_EQ (h, (int)(height * 1.1f) / 2);
    }
}

TEST (SonivoLookAndFeel, PopupHighlightInsetForItemsAndTickedItemsNeverForSeparators)
{
    SonivoLookAndFeel lookAndFeel;
    const juce::Colour highlight (0xffbfbbb0);
    struct Case
    {
        bool separator, highlighted, ticked, filled;
    };
    // Either the mouse or a tick is enough to fill an item. The last case is a highlighted
    // separator, which must stay unfilled.
    for (const auto c : {Case{false, true, false, true}, Case{false, false, true, true},
                         Case{false, false, false, false}, Case{true, true, false, false}})
    {
        SCOPED_TRACE (juce::String ((int)c.separator) + juce::String ((int)c.highlighted) +
                      juce::String ((int)c.ticked));
        const auto image = lafTest::render (
            100, 20,
            [&] (juce::Graphics& g)
            {
                lookAndFeel.drawPopupMenuItem (g, {0, 0, 100, 20}, c.separator, true, c.highlighted,
                                               c.ticked, false, "Item", "", nullptr, nullptr);
            });
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::black); // inset by one pixel
        EXPECT_EQ (image.getPixelAt (1, 1) == highlight, c.filled);
        // In a 100 × 20 item inset by one pixel, (1, 1) and (98, 18) are the opposite corners of
        // the filled area, so both ends of the inset are covered.
        EXPECT_EQ (image.getPixelAt (98, 18) == highlight, c.filled);
        if (c.separator)
        {
            EXPECT_EQ (image.getPixelAt (50, 10), highlight); // the line in the text colour
            // The rows just above and below must stay black, which makes the line exactly one
            // pixel high.
            EXPECT_EQ (image.getPixelAt (50, 9), juce::Colours::black);
            EXPECT_EQ (image.getPixelAt (50, 11), juce::Colours::black);
        }
    }
}

TEST (SonivoLookAndFeel, DisabledButtonTextAndLabelsAtHalfAlpha)
{
    SonivoLookAndFeel lookAndFeel;
    juce::TextButton button ("WWW");
    button.setSize (80, 30);
    juce::Label label ("label", "WWW");
    label.setSize (80, 30);
    // The outline gives the label a solid pixel at its left edge, so its alpha can be read there
    // without depending on the shape of a letter.
    label.setColour (juce::Label::outlineColourId, juce::Colours::white);
    for (const bool enabled : {true, false})
    {
        SCOPED_TRACE (enabled);
        button.setEnabled (enabled);
        label.setEnabled (enabled);
        // Edge pixels of letters are dimmer than the text colour. The brightest pixel of the image
        // comes closest to the colour the text was drawn in.
        const auto brightest = [] (const juce::Image& image)
        {
            int level = 0;
            for (int y = 0; y < image.getHeight (); ++y)
                for (int x = 0; x < image.getWidth (); ++x)
                    level = juce::jmax (level, (int)image.getPixelAt (x, y).getRed ());
            return level;
        };
        const auto buttonImage = lafTest::render (
            80, 30,
            [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, true, true); });
        const auto labelImage =
            lafTest::render (80, 30, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label); });
        if (enabled)
        {
            EXPECT_GE (brightest (buttonImage), 250);
            EXPECT_EQ (labelImage.getPixelAt (0, 15), juce::Colours::white);
        }
        else
        {
            // White at half alpha over black comes out near 128. The tolerance covers rounding and
            // letters that have no fully covered pixel.
            EXPECT_NEAR (brightest (buttonImage), 128, 3);
            EXPECT_NEAR (labelImage.getPixelAt (0, 15).getRed (), 128, 2);
        }
        // Text lies inside the middle 80 % of the button.
        const auto ink =
            lafTest::boundsWhere (buttonImage, [] (juce::Colour c) { return c.getRed () > 30; });
        // Ten percent of 80 × 30 is 8 and 3 on each side, which leaves a middle part of 64 × 24.
        EXPECT_TRUE (juce::Rectangle<int> (8, 3, 64, 24).contains (ink));
    }
}

TEST (SonivoLookAndFeel, LabelDrawsASubstituteTextAndNothingButItsFrameWhileEdited)
{
    SonivoLookAndFeel lookAndFeel;
    juce::Label label ("label", "A");
    label.setLookAndFeel (&lookAndFeel);
    label.setSize (120, 30);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff222324));
    const auto inkWidth = [&] (const juce::String& text)
    {
        const auto image = lafTest::render (
            120, 30, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label, text); });
        return lafTest::boundsWhere (image, isWhite).getWidth ();
    };
    // If the substitute were ignored, both calls would draw the same text and the widths would be
    // equal. Five letters must come out more than twice as wide as what an empty substitute gives.
    EXPECT_GT (inkWidth ("AAAAA"), 2 * inkWidth (""));

    label.setEditable (true);
    label.showEditor ();
    ASSERT_TRUE (label.isBeingEdited ());
    label.setColour (juce::Label::outlineColourId, orange);
    const auto edited =
        lafTest::render (120, 30, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label); });
    EXPECT_EQ (edited.getPixelAt (0, 0), orange);
    // The label is drawn by a direct call, so its editor child is not in the image. White pixels
    // could come only from the label painting its own text beneath the editor.
    EXPECT_EQ (lafTest::countWhere (edited, isWhite), 0);
    label.hideEditor (true);
    label.setLookAndFeel (nullptr);
}

TEST (SonivoLookAndFeel, DocumentWindowButtonsByType)
{
    SonivoLookAndFeel lookAndFeel;
    struct Case
    {
        int type;
        const char* name;
    };
    // The types 1, 2 and 4 are single button flags. A combination such as 3, no flag at all, and
    // the unknown value 8 must each give null and not some default button.
    for (const auto c : {Case{1, "minimise"}, Case{2, "maximise"}, Case{4, "close"},
                         Case{3, nullptr}, Case{0, nullptr}, Case{8, nullptr}})
    {
        SCOPED_TRACE (c.type);
        // The method returns a bare pointer that the caller has to delete, so the test takes it
        // into a unique_ptr at once.
        std::unique_ptr<juce::Button> button (lookAndFeel.createDocumentWindowButton (c.type));
        if (c.name == nullptr)
        {
            EXPECT_EQ (button, nullptr);
            continue;
        }
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getName (), c.name);
        if (c.type == 4)
        {
            auto* shape = dynamic_cast<juce::ShapeButton*> (button.get ());
            ASSERT_NE (shape, nullptr);
            button->setSize (20, 20);
            const auto image = button->createComponentSnapshot ({0, 0, 20, 20}, true, 1.0f);
            // The alpha limit leaves out the softened edges of the shape, and more than 20 of the
            // 400 pixels must have the full colour.
            EXPECT_GT (lafTest::countWhere (image, [] (juce::Colour p)
                                            { return p.getAlpha () > 200 && p.getRed () == 0xb6; }),
                       20);
        }
        else
        {
            auto* drawable = dynamic_cast<juce::DrawableButton*> (button.get ());
            ASSERT_NE (drawable, nullptr);
            EXPECT_EQ (drawable->getStyle (), juce::DrawableButton::ImageFitted);
            auto* path = dynamic_cast<juce::DrawablePath*> (drawable->getNormalImage ());
            ASSERT_NE (path, nullptr);
            EXPECT_EQ (path->getFill ().colour, juce::Colour (0x4c000000));
            const auto bounds = path->getPath ().getBounds ();
            // The path is one unit wide and gets its real size from the fitted button style, so
            // its proportions are what matters: square for maximise, a quarter as high as wide for
            // minimise.
            EXPECT_FLOAT_EQ (bounds.getWidth (), 1.0f);
            EXPECT_FLOAT_EQ (bounds.getHeight (), c.type == 2 ? 1.0f : 0.25f);
        }
    }
}

TEST (SonivoLookAndFeel, OnlyTheCloseButtonIsPlaced)
{
    SonivoLookAndFeel lookAndFeel;
    juce::DocumentWindow window ("Window", juce::Colours::black, 7);
    juce::TextButton close, minimise;
    // These bounds are arbitrary and unlike any sensible position, so that any placing of the
    // button would show.
    minimise.setBounds (1, 2, 3, 4);
    lookAndFeel.positionDocumentWindowButtons (window, 10, 5, 200, 30, &minimise, nullptr, &close,
                                               true);
    // The last 30 pixels of the bar start at 180, and a shift of 8 both ways gives (188, 13). The
    // call asks for buttons on the left, yet the close button is expected at the right end.
    EXPECT_EQ (close.getBounds (), juce::Rectangle<int> (10 + 200 - 30 + 8, 5 + 8, 12, 12));
    EXPECT_EQ (minimise.getBounds (), juce::Rectangle<int> (1, 2, 3, 4));
    // Without a close button the call has nothing to place and must cope with the null pointer.
    lookAndFeel.positionDocumentWindowButtons (window, 10, 5, 200, 30, &minimise, nullptr, nullptr,
                                               false);
    EXPECT_EQ (minimise.getBounds (), juce::Rectangle<int> (1, 2, 3, 4));
}

TEST (SonivoLookAndFeel, TableHeaderColumnsAreUpperCaseBoldAndTheBackgroundIsLeftAlone)
{
    SonivoLookAndFeel lookAndFeel;
    juce::TableHeaderComponent header;
    auto image = juce::Image (juce::Image::RGB, 200, 24, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    // The recorder draws into the image and also keeps the glyphs, so the test can check both
    // pixels and text.
    lafTest::RecordingRenderer recorder (image);
    juce::Graphics recording (recorder);
    lookAndFeel.drawTableHeaderBackground (recording, header);
    // This check has to come before the column is drawn, since both drawings go into the same
    // image.
    EXPECT_EQ (lafTest::countWhere (image, [] (juce::Colour c) { return c.getRed () > 0; }), 0);

    lookAndFeel.drawTableHeaderColumn (recording, header, "Name", 1, 200, 24, true, true, 0);
    EXPECT_TRUE (recorder.drewText ("NAME"));
    EXPECT_FLOAT_EQ (recorder.glyphs.front ().font.getHeight (), 12.0f);
    EXPECT_EQ (recorder.glyphs.front ().font.getTypefacePtr ()->getStyle (), "Bold");
    const auto ink = lafTest::boundsWhere (image, [] (juce::Colour c) { return c.getRed () > 30; });
    EXPECT_GE (ink.getX (), 4);
}

TEST (SonivoLookAndFeel, AlertWithManyButtonsLimitsTheIconToTheTextHeight)
{
    SonivoLookAndFeel lookAndFeel;
    juce::AlertWindow alert ("Title", "Message", juce::MessageBoxIconType::QuestionIcon);
    alert.setLookAndFeel (&lookAndFeel);
    for (const char* name : {"One", "Two", "Three"})
        alert.addButton (name, 0);
    // The window is 200 high so that its height alone would allow the largest icon. The 70
    // expected below can then come only from the text area's height of 20.
    alert.setSize (300, 200);
    juce::TextLayout layout;
    const auto image =
        lafTest::render (300, 200,
                         [&] (juce::Graphics& g) {
                             lookAndFeel.drawAlertBox (g, alert, {10, 5, 280, 20}, layout);
                         });
    // The reds of the tint and the plain background are only 54 apart, so a loose match could
    // accept the background too. It is therefore excluded by an exact comparison.
    const auto tinted = [&] (int x, int y)
    {
        return lafTest::isShadeOf (image.getPixelAt (x, y), juce::Colour (0xff5f3a29), 60) &&
               image.getPixelAt (x, y) != juce::Colour (0xff292a2b);
    };
    // Icon size min(130, 20 + 50) = 70: the circle spans (-7, -7) to (63, 63).
    EXPECT_TRUE (tinted (58, 28));
    EXPECT_FALSE (tinted (70, 28)); // inside a circle of 130
    alert.setLookAndFeel (nullptr);
}

TEST (SonivoLookAndFeel, MenuBarItemsHighlightUnderTheMouseAndFadeWhenDisabled)
{
    SonivoLookAndFeel lookAndFeel;
    juce::MenuBarComponent bar;
    bar.setLookAndFeel (&lookAndFeel);
    bar.setSize (300, 24);
    const juce::Colour highlight (0xffbfbbb0);
    struct Case
    {
        bool enabled, over, open, filled;
    };
    for (const auto c : {Case{true, true, false, true}, Case{true, false, true, true},
                         Case{true, false, false, false}, Case{false, true, false, false}})
    {
        SCOPED_TRACE (juce::String ((int)c.enabled) + juce::String ((int)c.over) +
                      juce::String ((int)c.open));
        bar.setEnabled (c.enabled);
        const auto image = lafTest::render (
            60, 24,
            [&] (juce::Graphics& g)
            { lookAndFeel.drawMenuBarItem (g, 60, 24, 0, "Edit", c.over, c.open, true, bar); });
        EXPECT_EQ (image.getPixelAt (1, 1) == highlight, c.filled);
        int brightest = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 60; ++x)
                brightest = juce::jmax (brightest, (int)image.getPixelAt (x, y).getRed ());
        // A filled item is skipped because the highlight itself would supply the brightest pixel
        // and say nothing about the text.
        if (c.filled)
            continue;
        // Enabled text reaches the full 0xbf, which is 191, and disabled text about half of it,
        // 95.
        EXPECT_NEAR (brightest, c.enabled ? 0xbf : 0xbf / 2, 3);
    }
    bar.setLookAndFeel (nullptr);
}

TEST (SonivoLookAndFeel, TitleBarFillsTheWindowColourAndSetsTheNameInGrey)
{
    SonivoLookAndFeel lookAndFeel;
    juce::DocumentWindow window ("Sonivo", juce::Colour (0xff222324), 7, false);
    juce::Image image (juce::Image::RGB, 300, 30, true);
    lafTest::RecordingRenderer recorder (image);
    {
        juce::Graphics g (recorder);
        lookAndFeel.drawDocumentWindowTitleBar (window, g, 300, 30, 0, 0, nullptr, true);
    }
    EXPECT_TRUE (recorder.drewText ("Sonivo"));
    EXPECT_FLOAT_EQ (recorder.glyphs.front ().font.getHeight (), 24.0f);
    // The top right corner lies beyond the short title, so it shows the fill of the bar itself.
    EXPECT_EQ (image.getPixelAt (299, 0), juce::Colour (0xff222324));
    const auto text =
        lafTest::boundsWhere (image, [] (juce::Colour p)
                              { return lafTest::isShadeOf (p, juce::Colour (0xff8c8c8c), 0x50); });
    EXPECT_GE (text.getX (), 12); // trunc(30 × 0.4)
    // The first letter may leave a small empty margin, so the ink can start up to four pixels
    // after the computed 12.
    EXPECT_LE (text.getX (), 16);
}
