/*
 * Checks the loop editor's look-and-feel classes by drawing buttons, sliders, menu items, text
 * fields and combo boxes into offscreen images and reading pixels back. Geometry that the icon
 * button look offers as static functions is compared with a table first, and the painted button is
 * then probed at the edges which follow from it. Most drawing calls go straight to the
 * look-and-feel, with no window or mouse involved. The number field is the exception: there a real
 * combo box has to create its label and editor, and characters are inserted into it.
 */
#include "ui/editor/LoopEditorLookAndFeels.h"
#include "ui/player/SonivoPalette.h"

#include <gtest/gtest.h>

namespace
{
/** A component drawn offscreen into an image of its own size. */
juce::Image snapshotOf (juce::Component& component)
{
    // Scale 1 keeps one image pixel per component unit, so the tests can use component coordinates
    // for their probes.
    return component.createComponentSnapshot (component.getLocalBounds (), true, 1.0f);
}

// The position is a pixel coordinate along the slider, not a slider value; the slider object
// itself only has its size set.
juce::Image drawSlider (TimeXYEditorLookAndFeel& lf, int width, int height, float position)
{
    juce::Slider slider;
    slider.setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    lf.drawLinearSlider (g, 0, 0, width, height, position, 0.0f, (float) width,
                         juce::Slider::LinearHorizontal, slider);
    return image;
}

juce::Image drawMenuItem (OrangePopupLookAndFeel& lf, bool highlighted, bool ticked)
{
    juce::Image image (juce::Image::ARGB, 120, 24, true);
    juce::Graphics g (image);
    // Draws an active item that is no separator and has no submenu, shortcut text, icon or text
    // colour of its own.
    lf.drawPopupMenuItem (g, {0, 0, 120, 24}, false, true, highlighted, ticked, false, "Pitch Speed",
                          "", nullptr, nullptr);
    return image;
}
} // namespace

TEST (IconButtonStyle, TheIconSquareAndTextAreaFollowTheButtonsShorterSide)
{
    struct Case
    {
        float w, h;
        juce::Rectangle<float> square, text;
    };
    // Margins are a tenth of the width and 15% of the height, and the square takes the smaller
    // length left over. For 100 by 20 that is min(80, 14) = 14, and the text starts at 10 + 14 +
    // 10 = 34. For 20 by 40 the square is 16 and the text would run from 20 to 18, hence the width
    // of -2.
    const Case cases[] = {
        {100.0f, 20.0f, {10.0f, 3.0f, 14.0f, 14.0f}, {34.0f, 3.0f, 56.0f, 14.0f}},
        {20.0f, 40.0f, {2.0f, 6.0f, 16.0f, 16.0f}, {20.0f, 6.0f, -2.0f, 28.0f}}, // narrower than tall: no room for text
        {0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto square = IconButtonLookAndFeel::iconSquare (c.w, c.h);
        const auto text = IconButtonLookAndFeel::textArea (c.w, c.h);
        EXPECT_NEAR (square.getX (), c.square.getX (), 1e-4);
        EXPECT_NEAR (square.getY (), c.square.getY (), 1e-4);
        EXPECT_NEAR (square.getWidth (), c.square.getWidth (), 1e-4);
        EXPECT_EQ (square.getWidth (), square.getHeight ());
        EXPECT_NEAR (text.getX (), c.text.getX (), 1e-4);
        EXPECT_NEAR (text.getY (), c.text.getY (), 1e-4);
        EXPECT_NEAR (text.getWidth (), c.text.getWidth (), 1e-4);
        EXPECT_NEAR (text.getHeight (), c.text.getHeight (), 1e-4);
    }
}

TEST (IconButtonStyle, AButtonPaintsItsSquareBlackOffAndOrangeOnInsideItsBackground)
{
    // Declared before the button so that it outlives it; the button does not own its
    // look-and-feel.
    IconButtonLookAndFeel lf;
    juce::TextButton button ("");
    button.setLookAndFeel (&lf);
    button.setSize (100, 20);
    struct Case
    {
        bool on;
        juce::Colour background, square;
    };
    const Case cases[] = {
        {false, SonivoPalette::barColour, juce::Colour (0xff000000u)},
        {true, SonivoPalette::frameColour, SonivoPalette::accentColour},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.on ? "on" : "off");
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = snapshotOf (button);
        EXPECT_EQ (image.getPixelAt (9, 10), c.background);   // left of the square
        EXPECT_EQ (image.getPixelAt (10, 3), c.square);       // its corners lie outside the ring
        // The 14-pixel square covers x 10 to 23 and y 3 to 16, so this is its last pixel and (24,
        // 17) is the first one beyond the corner.
        EXPECT_EQ (image.getPixelAt (23, 16), c.square);
        EXPECT_EQ (image.getPixelAt (24, 17), c.background);  // just past it
        // The ring touches the square's top edge, where smoothing may dim the white a little, so a
        // brightness limit replaces an exact colour.
        EXPECT_GT (image.getPixelAt (17, 3).getBrightness (), 0.95f); // the white ring's top
        EXPECT_EQ (image.getPixelAt (17, 10), c.square);      // the ring's hole
        EXPECT_EQ (image.getPixelAt (60, 1), c.background);   // above the text area
    }
    button.setLookAndFeel (nullptr);
}

TEST (TimeEditorStyle, TheSliderDrawsACentreMarkFromEightPixelsUpAndARingOnThePosition)
{
    TimeXYEditorLookAndFeel lf;
    const auto dark = SonivoPalette::accentDarkColour;
    // 10 high: the track covers rows 4 and 5 round the centre 5, the mark rows 3 to 5 at x 50.
    const auto tall = drawSlider (lf, 100, 10, 80.0f);
    EXPECT_EQ (tall.getPixelAt (50, 3), dark);
    // One column to the left the row is empty, so the mark is a single pixel wide on this side.
    EXPECT_EQ (tall.getPixelAt (49, 3).getAlpha (), 0);
    EXPECT_EQ (tall.getPixelAt (40, 4), dark);
    EXPECT_EQ (tall.getPixelAt (40, 8).getAlpha (), 0);
    // The ring of radius 1 at (80, 5), 3 thick: orange round the position, nothing 3 away.
    EXPECT_EQ (tall.getPixelAt (80, 5).getRed (), 0xff);
    // The ring's outer edge is 1 + 3 / 2 = 2.5 from its centre, so a pixel 3 below stays clear.
    EXPECT_EQ (tall.getPixelAt (80, 8).getAlpha (), 0);
    EXPECT_EQ (tall.getPixelAt (40, 5), dark);

    // 7 high: no mark; column 50 looks like any other track column.
    const auto low = drawSlider (lf, 100, 7, 90.0f);
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ (low.getPixelAt (50, y), low.getPixelAt (40, y)) << y;

    juce::Slider slider;
    for (int h : {7, 10, 21})
    {
        slider.setSize (50, h);
        // Integer division rounds down: 7 gives 3 and 21 gives 10.
        EXPECT_EQ (lf.getSliderThumbRadius (slider), h / 2);
    }
}

TEST (TimeEditorStyle, PopupItemsArePlainTextLinesBlackOnIconColourWhenHighlighted)
{
    OrangePopupLookAndFeel lf;
    const auto highlighted = drawMenuItem (lf, true, false);
    EXPECT_EQ (highlighted.getPixelAt (0, 0).getAlpha (), 0); // one pixel of margin
    EXPECT_EQ (highlighted.getPixelAt (1, 1), SonivoPalette::iconColour);
    // The last highlighted pixel of the 120 by 24 item, with the same one-pixel margin on the
    // right and at the bottom.
    EXPECT_EQ (highlighted.getPixelAt (118, 22), SonivoPalette::iconColour);
    // The text is black: some pixel of the text row is darker than the highlight.
    bool dark = false;
    for (int x = 5; x < 100 && ! dark; ++x)
        for (int y = 4; y < 20 && ! dark; ++y)
            dark = highlighted.getPixelAt (x, y).getBrightness () < 0.3f;
    EXPECT_TRUE (dark);

    // A ticked item looks like an unticked one, highlighted or not.
    for (bool h : {false, true})
    {
        const auto ticked = drawMenuItem (lf, h, true);
        const auto plain = drawMenuItem (lf, h, false);
        int differing = 0;
        // Compares the whole item, so a tick drawn anywhere would show; the count tells how much
        // differs.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                differing += ticked.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << h;
    }
}

TEST (TimeEditorStyle, AComboBoxTextFieldTakesTwentyDigitsOrPointsAtMost)
{
    TimeXYEditorLookAndFeel lf;
    juce::ComboBox box;
    // Has to come before the label is fetched: the combo box gets its label from the look-and-feel
    // and replaces it when that changes.
    box.setLookAndFeel (&lf);
    box.setEditableText (true);
    box.setSize (120, 24);
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (dynamic_cast<TimeXYEditorLookAndFeel::RestrictedLabel*> (label), nullptr);
    // The label has a text editor only while it is being edited, so it must be opened before the
    // field can be fetched.
    label->showEditor ();
    auto* field = label->getCurrentTextEditor ();
    ASSERT_NE (field, nullptr);

    struct Case
    {
        juce::StringArray typed;
        juce::String expected;
    };
    // The pieces go in one at a time, so a refused one does not take its neighbours with it: "a"
    // is dropped and "12.5" remains. The point counts towards the limit: in the last case 19
    // digits and the point make 20, and 7 and 8 no longer fit.
    const Case cases[] = {
        {{"1", "2", "a", ".", "5"}, "12.5"},
        {{"-", "3", " ", "e", "4"}, "34"},
        {juce::StringArray::fromTokens ("1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 . 7 8", false),
         "1234567890123456789."}, // the 21st character and after are refused
    };
    for (const auto& c : cases)
    {
        field->clear ();
        for (const auto& ch : c.typed)
            field->insertTextAtCaret (ch);
        EXPECT_EQ (field->getText (), c.expected);
    }
    // Closes the editor and discards its text while the label still exists; removing the
    // look-and-feel next replaces the label, so neither pointer may be used after that.
    label->hideEditor (true);
    box.setLookAndFeel (nullptr);
}

TEST (TimeEditorStyle, FieldsAndBoxesTakeTheLookAndFeelsColoursNotTheirOwn)
{
    OrangePopupLookAndFeel lf;
    // A text field's own background colour is ignored; its outline colour is used.
    juce::TextEditor field;
    field.setSize (60, 20);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::red);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::blue);
    juce::Image fieldImage (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (fieldImage);
        // The fill comes first, since it covers the area on whose edge the outline is then drawn.
        lf.fillTextEditorBackground (g, 60, 20, field);
        lf.drawTextEditorOutline (g, 60, 20, field);
    }
    EXPECT_EQ (fieldImage.getPixelAt (30, 10), SonivoPalette::frameColour);
    EXPECT_EQ (fieldImage.getPixelAt (0, 10), juce::Colours::blue);
    EXPECT_EQ (fieldImage.getPixelAt (59, 19), juce::Colours::blue);

    // A combo box: the bar colour everywhere but its grey chevron, centred in the button area,
    // whether or not the button is down; no outline.
    juce::ComboBox box;
    box.setSize (100, 24);
    for (bool down : {false, true})
    {
        juce::Image boxImage (juce::Image::ARGB, 100, 24, true);
        juce::Graphics g (boxImage);
        g.setFont (juce::Font (16.0f));
        // The button area passed in is the 24-pixel square at the right end, from x 76 to 99.
        lf.drawComboBox (g, 100, 24, down, 76, 0, 24, 24, box);
        EXPECT_EQ (boxImage.getPixelAt (0, 0), SonivoPalette::barColour) << down;
        EXPECT_EQ (boxImage.getPixelAt (40, 12), SonivoPalette::barColour) << down;
        int chevron = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 100; ++x)
                if (boxImage.getPixelAt (x, y) != SonivoPalette::barColour)
                {
                    // Any pixel that is not exactly the bar colour counts, smoothed edges
                    // included. It must lie in the button area and in the middle half of the
                    // height, rows 6 to 17.
                    ++chevron;
                    EXPECT_GE (x, 76) << down;
                    EXPECT_GE (y, 6) << down;
                    EXPECT_LT (y, 18) << down;
                }
        // Without at least one such pixel the limits above would hold for a box with no chevron.
        EXPECT_GT (chevron, 0) << down;
    }
}
