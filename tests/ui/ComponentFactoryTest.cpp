/*
 * Creates controls through ComponentFactory in the sections of a laid-out page and checks how they
 * look and react. The fixture connects a window, a layout root and five named sections; each
 * factory call names the section its control goes into. Drawing is checked through recorded glyphs
 * or the pixels of a rendered image, mouse and menu behaviour through a window and pumped
 * messages. Missing sections are covered too, since a label is then handed back while the other
 * controls tried are deleted.
 */
#include "ui/foundation/toolkit/ComponentFactory.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"
#include "tests/ui/LookAndFeelTestSupport.h"
#include "tests/ui/PlayerControlsTestSupport.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/toolkit/DrawableResizeHelperComponent.h"
#include "ui/foundation/toolkit/LayoutRoot.h"

#include <gtest/gtest.h>

using sonivo::test::pumpMessagesUntil;
using windowTest::Mouse;

namespace
{
/** A window hosting a layout root with one section per factory operation. */
struct FactoryPage : public ::testing::Test
{
    // The window must exist before the root that it hosts, which the order of the members
    // guarantees.
    FactoryPage () : window ({60, 60, 400, 300}), root (&window)
    {
        // The sections come first and the bounds last, so that setting the bounds lays out A to E;
        // A and B end up 30 high.
        root.getContentRoot ()->applyMarkup ("A height = 30, B height = 30, C, D, E", {});
        content = root.getContentRoot ();
        root.layoutComponent.setBounds (window.getLocalBounds ());
    }
    // Takes the root off the window while both still exist; the members are destroyed only after
    // this body.
    ~FactoryPage () override { root.setHostComponent (nullptr); }

    /** Notes the popup menus of the controls that draw with it; declared first, so it
        outlives the controls and their menus. */
    sonivo::test::MenuWindowRecorder menus;
    windowTest::Window window;
    tarvon::Layout::LayoutRoot root;
    // Belongs to the root, so it is valid only as long as the fixture's root is.
    tarvon::Layout::Section* content = nullptr;
};

/** The titles of the items of a popup menu window. Disabled items carry their text too,
    though screen readers are told to skip them. */
juce::StringArray factoryMenuItemTitles (juce::Component& menuWindow)
{
    juce::StringArray titles;
    // A std::function, because the lambda has to call itself by name. It visits a component before
    // its children, so titles come in child order.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        // A component may have no accessibility handler; its children are visited all the same.
        if (auto* handler = c.getAccessibilityHandler ())
            if (handler->getTitle ().isNotEmpty ())
                titles.add (handler->getTitle ());
        for (auto* child : c.getChildren ())
            visit (*child);
    };
    visit (menuWindow);
    return titles;
}
} // namespace

TEST_F (FactoryPage, LabelsAreEighteenPixelsResizedToTheirHeightAndNeverEditable)
{
    struct Case
    {
        const char* path;
        bool bold;
    };
    for (const auto c : {Case{"A", false}, Case{"B", true}})
    {
        SCOPED_TRACE (c.path);
        auto* label = ComponentFactory::createLabel (content, c.path, "Tempo", c.bold);
        ASSERT_EQ (content->getSection (c.path)->getComponent (), label);
        // The label keeps a font of 18; only the drawing below uses the label's height of 30.
        EXPECT_FLOAT_EQ (label->getFont ().getHeight (), 18.0f);
        EXPECT_EQ (label->getFont ().getTypefacePtr ()->getStyle (), c.bold ? "Bold" : "Regular");
        EXPECT_EQ (label->getHeight (), 30);

        // Drawn in the label's height, in its own face.
        juce::Image image (juce::Image::RGB, label->getWidth (), 30, true);
        // Notes the glyphs with their fonts as they are drawn, which the pixels alone would not
        // tell.
        lafTest::RecordingRenderer recorder (image);
        {
            juce::Graphics g (recorder);
            label->paintEntireComponent (g, false);
        }
        EXPECT_TRUE (recorder.drewText ("Tempo"))
            << recorder.glyphs.size () << " " << label->getBounds ().toString ();
        EXPECT_FLOAT_EQ (recorder.glyphs.front ().font.getHeight (), 30.0f);
        EXPECT_EQ (recorder.glyphs.front ().font.getTypefacePtr ()->getStyle (),
                   c.bold ? "Bold" : "Regular");

        // A real double click opens no editor.
        for (int i = 0; i < 2; ++i)
        {
            // Two quick presses at the same spot count as a double click, the gesture that opens
            // the editor of an editable label.
            windowTest::sendMouse (*label, {5, 5}, Mouse::down);
            windowTest::sendMouse (*label, {5, 5}, Mouse::up);
        }
        sonivo::test::pumpMessagesFor (50);
        EXPECT_FALSE (label->isBeingEdited ());
    }

    // A missing path hands the label back unattached.
    sonivo::test::StderrCapture errors;
    // The label has no parent to delete it, so the caller owns it. The error output must name the
    // missing path.
    std::unique_ptr<juce::Label> loose (
        ComponentFactory::createLabel (content, "Nowhere", "x", false));
    ASSERT_NE (loose, nullptr);
    EXPECT_EQ (loose->getParentComponent (), nullptr);
    EXPECT_NE (errors.text ().find ("Nowhere"), std::string::npos);
}

TEST (FactoryLabel, TextNarrowsToReadWholeAndKeepsClearOfItsNeighbour)
{
    // A label 20 pixels high draws in a 20-pixel font; left-aligned, it keeps 10 pixels clear
    // at its right end (the control it names follows), right-aligned it takes its whole width.
    ComponentFactory::LabelLookAndFeel lookAndFeel;
    const juce::String text ("Preferred window size");
    // The full width of the text at the drawn size of 20, from which the widths of the cases are
    // derived.
    const float natural = getMonoFontSecondary (20.0f).getStringWidthFloat (text);

    struct Case
    {
        const char* what;
        int width;
        juce::Justification justification;
        bool narrowed;
    };
    // The wide cases add 30 pixels: after the 10 kept clear, 20 are still spare. The narrow ones
    // offer 85% of the text's width, and the left-aligned one gets 10 more for its gap, so both
    // have to squeeze the text by the same amount.
    const Case cases[] = {
        {"fits, left", (int)natural + 30, juce::Justification::centredLeft, false},
        {"fits, right", (int)natural + 30, juce::Justification::centredRight, false},
        {"narrowed, left", (int)(natural * 0.85f) + 10, juce::Justification::centredLeft, true},
        {"narrowed, right", (int)(natural * 0.85f), juce::Justification::centredRight, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Label label ({}, text);
        // Deliberately not the drawn size: drawLabel takes the 20 from the label's height.
        label.setFont (getMonoFontSecondary (18.0f));
        label.setJustificationType (c.justification);
        label.setBounds (0, 0, c.width, 20);
        juce::Image image (juce::Image::RGB, c.width, 20, true);
        lafTest::RecordingRenderer recorder (image);
        {
            juce::Graphics g (recorder);
            lookAndFeel.drawLabel (g, label);
        }
        ASSERT_TRUE (recorder.drewText (text)) << "the whole text, no ellipsis";
        // A horizontal scale below 1 means squeezed glyphs, so this must be true in exactly the
        // narrowed cases.
        EXPECT_EQ (recorder.glyphs.front ().font.getHorizontalScale () < 1.0f, c.narrowed);
        const auto span = recorder.span ();
        if (c.justification.testFlags (juce::Justification::left))
        {
            EXPECT_NEAR (span.getStart (), 0.0f, 0.5f);
            // The last glyph must end 10 pixels before the right edge, with half a pixel for
            // rounding.
            EXPECT_LE (span.getEnd (), (float)c.width - 10.0f + 0.5f);
        }
        else
        {
            EXPECT_GE (span.getStart (), -0.5f);
            EXPECT_NEAR (span.getEnd (), (float)c.width, 1.0f);
        }
    }
}

TEST_F (FactoryPage, ComboBoxWithoutItemsShowsNoChoicesWhenOpened)
{
    auto* box = ComponentFactory::createComboBox (content, "C");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (content->getSection ("C")->getComponent (), box);
    // The recorder is a look and feel, so it has to be set before the popup opens in order to note
    // the menu window.
    box->setLookAndFeel (&menus);
    box->showPopup ();
    // The box builds its menu window before showPopup returns; its items are read before any
    // message is pumped, because JUCE may close the window at its first timer tick (see
    // MenuWindowRecorder).
    ASSERT_EQ (menus.windows.size (), 1);
    ASSERT_NE (menus.windows[0], nullptr);
    EXPECT_EQ (factoryMenuItemTitles (*menus.windows[0]), juce::StringArray (" (no choices)"));
    juce::PopupMenu::dismissAllActiveMenus ();
    // The recorded pointer turns null once the window is gone. The 20 seconds are an upper limit,
    // not a fixed wait.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return menus.windows[0] == nullptr; }, 20000))
        << "the menu window stays";
    EXPECT_TRUE (box->getText ().isEmpty ());
}

TEST_F (FactoryPage, SliderStartsAtZeroOfZeroToTenWithoutTextBox)
{
    auto* slider = ComponentFactory::createSlider (content, "D");
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getRange (), juce::Range<double> (0.0, 10.0));
    EXPECT_EQ (slider->getValue (), 0.0);
    // An interval of 0 means that values are continuous and not snapped to steps.
    EXPECT_EQ (slider->getInterval (), 0.0);
    EXPECT_EQ (slider->getSliderStyle (), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider->getTextBoxPosition (), juce::Slider::NoTextBox);
    EXPECT_EQ (slider->getNumChildComponents (), 0);
}

TEST_F (FactoryPage, OperationsOtherThanLabelsDeleteTheirControlWithoutASection)
{
    // Keeps the messages about the missing sections out of the test's output.
    sonivo::test::StderrCapture errors;
    EXPECT_EQ (ComponentFactory::createToggleButton (content, "Nowhere", "x"), nullptr);
    EXPECT_EQ (ComponentFactory::createTextEditor (content, "Nowhere"), nullptr);
    // A null parent section is accepted and handled like a missing path.
    EXPECT_EQ (ComponentFactory::createSlider (nullptr, "D"), nullptr);

    auto* editor = ComponentFactory::createTextEditor (content, "E");
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->isMultiLine ());
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId),
               juce::Colour (0xff222324));
}

TEST (LineComponent, DrawsRowHalfTheHeightAndNothingWhenEmpty)
{
    ComponentFactory::LineComponent line;
    EXPECT_EQ (ComponentFactory::LineComponent::lineColour (), juce::Colour (0xff88857d));
    line.setSize (20, 7);
    const auto image = lafTest::render (20, 7, [&] (juce::Graphics& g) { line.paint (g); });
    // Integer division puts the line of a height of 7 in row 3; the other rows keep the black
    // background.
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ (image.getPixelAt (10, y),
                   y == 3 ? juce::Colour (0xff88857d) : juce::Colour (juce::Colours::black));

    line.setSize (0, 7);
    // The canvas stays 20 wide although the component has no width, so a stray line would show up.
    const auto empty = lafTest::render (20, 7, [&] (juce::Graphics& g) { line.paint (g); });
    EXPECT_EQ (
        lafTest::countWhere (empty, [] (juce::Colour c) { return c != juce::Colours::black; }), 0);
}

TEST (ArrowDownComponent, OrangeUnderTheMouseOnlyWhileEnabledAndPressesItsButton)
{
    windowTest::Window window ({80, 80, 200, 200});
    auto* panel = new juce::Component ();
    window.addAndMakeVisible (panel);
    panel->setBounds (0, 0, 200, 200);
    auto* button = new juce::TextButton ("target");
    panel->addAndMakeVisible (button);
    button->setBounds (100, 100, 50, 20);
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    const juce::Colour own (0xff00a0ff);
    auto* arrow = new ComponentFactory::ArrowDownComponent (own, button);
    panel->addAndMakeVisible (arrow);
    arrow->setBounds (10, 10, 20, 30);

    // True if at least one pixel is a shade of the colour; shades count because smoothed edges mix
    // with the black.
    const auto drawnIn = [&] (juce::Colour colour)
    {
        const auto image = lafTest::render (20, 30, [&] (juce::Graphics& g) { arrow->paint (g); });
        return lafTest::countWhere (image, [&] (juce::Colour c)
                                    { return lafTest::isShadeOf (c, colour); }) > 0;
    };
    EXPECT_TRUE (drawnIn (own));
    windowTest::sendMouse (*arrow, {10, 5}, Mouse::move);
    ASSERT_TRUE (arrow->isMouseOver (false));
    EXPECT_TRUE (drawnIn (juce::Colour (0xffff5c00)));
    // Disabling the parent disables the arrow too, while the mouse is still over it. This
    // separates the enabled state from hovering.
    panel->setEnabled (false);
    EXPECT_TRUE (arrow->isMouseOver (false));
    EXPECT_TRUE (drawnIn (own));
    EXPECT_FALSE (drawnIn (juce::Colour (0xffff5c00)));
    panel->setEnabled (true);

    // The arrow is a full-width head over a shaft 0.6 wide.
    const auto image = lafTest::render (20, 30, [&] (juce::Graphics& g) { arrow->paint (g); });
    // Depends on the arrow being enabled and hovered again: orange has full red, whereas its own
    // colour has none and would not be found.
    EXPECT_NEAR (lafTest::boundsWhere (image, [] (juce::Colour c) { return c.getRed () > 0x10; })
                     .getWidth (),
                 20, 1);

    // The handler is called directly with a made-up event; the button's click arrives later as a
    // message, hence the pumping.
    arrow->mouseDown (juce::MouseEvent (
        juce::Desktop::getInstance ().getMainMouseSource (), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        arrow, arrow, juce::Time::getCurrentTime (), {}, juce::Time::getCurrentTime (), 1, false));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return clicks == 1; }));
    // The arrow must notice that its button is gone: the second press may neither use it nor count
    // another click.
    delete button;
    arrow->mouseDown (juce::MouseEvent (
        juce::Desktop::getInstance ().getMainMouseSource (), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        arrow, arrow, juce::Time::getCurrentTime (), {}, juce::Time::getCurrentTime (), 1, false));
    sonivo::test::pumpMessagesFor (30);
    EXPECT_EQ (clicks, 1);
}

TEST (DrawableResizeHelperComponent, ScalesByTheSmallerRatioAndCentres)
{
    auto* path = new juce::DrawablePath ();
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    path->setPath (square);
    // The helper becomes the parent of the path and scales it through the path's transform.
    DrawableResizeHelperComponent<juce::DrawablePath> helper (path);
    EXPECT_FALSE (helper.isOpaque ());
    EXPECT_EQ (path->getParentComponent (), &helper);

    // With no width there is no useful ratio, so the transform stays untouched instead of
    // collapsing the drawing to nothing.
    helper.setSize (0, 50);
    EXPECT_TRUE (path->getTransform ().isIdentity ());

    // The ratios are 100 / 10 = 10 and 50 / 10 = 5, and the smaller one wins. The square becomes
    // 50 wide, which leaves (100 - 50) / 2 = 25 at the left and nothing above.
    helper.setSize (100, 50);
    const auto t = path->getTransform ();
    EXPECT_FLOAT_EQ (t.mat00, 5.0f);
    EXPECT_FLOAT_EQ (t.mat11, 5.0f);
    EXPECT_FLOAT_EQ (t.mat02, 25.0f);
    EXPECT_FLOAT_EQ (t.mat12, 0.0f);
}
