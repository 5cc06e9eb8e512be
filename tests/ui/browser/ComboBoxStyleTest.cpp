/*
 * Checks the look of the browser's combo boxes without opening a window or a menu. makeStyledBox
 * builds a box, styleOf and labelOf dig out the style and the text label behind it, and render
 * paints the box into an image. Placement is checked by numbers, while upper-casing and the
 * disabled look are checked by comparing pixels, so those tests don't depend on exact glyph
 * shapes. The last tests cover the chevron's size rule and the style's lifetime.
 */
#include "ui/browser/ComboBoxStyle.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** A box 100 × 20 with the selectors' style and items, as the browser bars make them. */
std::unique_ptr<juce::ComboBox> makeStyledBox (const juce::StringArray& items, bool upperCase)
{
    auto box = std::make_unique<juce::ComboBox> ();
    ComboBoxStyle::createComboBox (*box, juce::Colour (0xffbfbbb0), {},
                                   upperCase ? new ComboBoxStyle::ToUpperCaseModifier () : nullptr);
    // Item ids start at 1 because JUCE keeps 0 for "nothing selected".
    box->addItemList (items, 1);
    // Sizing the box makes it place its label, so the label's bounds can be read straight after
    // this.
    box->setBounds (0, 0, 100, 20);
    return box;
}

ComboBoxStyle& styleOf (juce::ComboBox& box)
{
    // A component without a look-and-feel of its own answers with its parent's or the default one,
    // so the cast is what proves that the box carries this style.
    auto* style = dynamic_cast<ComboBoxStyle*> (&box.getLookAndFeel ());
    if (style == nullptr)
        throw std::runtime_error ("the box has no combo box style");
    return *style;
}

juce::Label& labelOf (juce::ComboBox& box)
{
    // JUCE's combo box keeps its text in a child label, which is reached through the children.
    for (auto* child : box.getChildren ())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;
    throw std::runtime_error ("the box has no label");
}

juce::Image render (juce::Component& component)
{
    // The image starts out fully transparent, so pixels the component leaves unpainted compare
    // equal between two renders.
    juce::Image image (juce::Image::ARGB, component.getWidth (), component.getHeight (), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds () != b.getBounds ())
        return false;
    for (int y = 0; y < a.getHeight (); ++y)
        for (int x = 0; x < a.getWidth (); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** The summed red above the background's within the area: the ink drawn there. */
int inkWithin (const juce::Image& image, juce::Rectangle<int> area, int backgroundRed)
{
    int sum = 0;
    for (int y = area.getY (); y < area.getBottom (); ++y)
        for (int x = area.getX (); x < area.getRight (); ++x)
            sum += juce::jmax (0, (int)image.getPixelAt (x, y).getRed () - backgroundRed);
    return sum;
}
} // namespace

TEST (ComboBoxStyle, ABox100By20PlacesItsTextAndPicksItsFontFromTheTextArea)
{
    auto box = makeStyledBox ({"major"}, true);
    auto& style = styleOf (*box);
    EXPECT_EQ (style.getTextRectangle (100, 20), juce::Rectangle<float> (10.0f, 4.0f, 80.0f, 12.0f));
    // The label is narrower than the text rectangle by the chevron's room: trunc (12 × 0.4) = 4,
    // so 80 - 4 = 76.
    EXPECT_EQ (labelOf (*box).getBounds (), juce::Rectangle<int> (10, 4, 76, 12));
    EXPECT_FLOAT_EQ (style.getComboBoxFont (*box).getHeight (), 12.0f);
    EXPECT_EQ (labelOf (*box).getJustificationType (), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::ComboBox::outlineColourId), juce::Colour (0x00000000));
}

TEST (ComboBoxStyle, ReplacedFractionsTakeEffectOnTheNextPlacement)
{
    auto box = makeStyledBox ({"major"}, true);
    // The fractions are x, y, width and height of the box: at 200 × 40 they give 10, 2, 180 and
    // 36. Assigning them moves nothing by itself; the new size below triggers the placement.
    styleOf (*box).textArea = {0.05f, 0.05f, 0.9f, 0.9f};
    box->setBounds (0, 0, 200, 40);
    // Text rectangle (10, 2, 180, 36); the chevron keeps trunc(36 × 0.4) = 14 free.
    EXPECT_EQ (styleOf (*box).getTextRectangle (200, 40),
               juce::Rectangle<float> (10.0f, 2.0f, 180.0f, 36.0f));
    EXPECT_EQ (labelOf (*box).getBounds (), juce::Rectangle<int> (10, 2, 166, 36));
    EXPECT_FLOAT_EQ (styleOf (*box).getComboBoxFont (*box).getHeight (), 36.0f);
}

// The box with "major" must look just like one whose item really is "MAJOR", while getText still
// gives the original. The third box has no modifier and guards against a comparison that would
// pass for any text.
TEST (ComboBoxStyle, ItemsAreShownUpperCasedWhileTheBoxKeepsTheItemText)
{
    auto lower = makeStyledBox ({"major"}, true);
    auto upper = makeStyledBox ({"MAJOR"}, true);
    auto plain = makeStyledBox ({"major"}, false);
    for (auto* box : {lower.get (), upper.get (), plain.get ()})
        box->setSelectedItemIndex (0, juce::dontSendNotification);

    EXPECT_EQ (lower->getText (), "major");
    EXPECT_TRUE (sameImages (render (*lower), render (*upper)));
    EXPECT_FALSE (sameImages (render (*lower), render (*plain)));

    // The popup menu draws its items through the same style.
    auto drawItem = [] (juce::LookAndFeel& style, const juce::String& text) {
        juce::Image image (juce::Image::ARGB, 120, 20, true);
        juce::Graphics g (image);
        // The item is drawn as active, and not as a separator, highlighted, ticked or opening a
        // submenu, so only the text can differ between the images.
        style.drawPopupMenuItem (g, {0, 0, 120, 20}, false, true, false, false, false, text, {},
                                 nullptr, nullptr);
        return image;
    };
    EXPECT_TRUE (sameImages (drawItem (styleOf (*lower), "major"),
                             drawItem (styleOf (*upper), "MAJOR")));
    EXPECT_FALSE (sameImages (drawItem (styleOf (*lower), "major"),
                              drawItem (styleOf (*plain), "major")));
}

// A JUCE component counts as disabled when its parent is, even though its own flag stays on. Both
// routes must therefore dim the box alike.
TEST (ComboBoxStyle, ADisabledBoxOrParentDrawsTextAndChevronAtHalfAlpha)
{
    juce::Component parent;
    auto box = makeStyledBox ({"major"}, true);
    parent.setBounds (0, 0, 100, 20);
    parent.addAndMakeVisible (*box);
    const auto chevronArea = juce::Rectangle<int> (80, 0, 20, 20);
    const int background = 0x22;

    const int enabledInk = inkWithin (render (*box), chevronArea, background);
    // One pixel in the full text colour adds 0xbf - 0x22 = 157 of red, so the chevron has to
    // amount to more than a single pixel. This also keeps the ratio below from dividing by zero.
    ASSERT_GT (enabledInk, 0xbf - background) << "a chevron is drawn";

    struct Case { const char* what; bool disableBox; };
    for (const auto& c : {Case{"box", true}, Case{"parent", false}})
    {
        SCOPED_TRACE (c.what);
        (c.disableBox ? static_cast<juce::Component&> (*box) : parent).setEnabled (false);
        // Blending at half alpha puts half the ink on the background; where the two strokes
        // overlap at the tip a little more, hence the tolerance.
        const double ratio = inkWithin (render (*box), chevronArea, background) / (double)enabledInk;
        EXPECT_NEAR (ratio, 0.5, 0.08);
        // Both are enabled again, whichever was switched off, so the second case doesn't start out
        // dimmed by the first.
        box->setEnabled (true);
        parent.setEnabled (true);
    }
}

// The size is the smallest of the overlap's width, its height and 0.4 × ascent, cut to a whole
// number. The text area ends at x 90 and y 16. In the first case the overlap is 10 × 12 and 0.4 ×
// 11 = 4.4 gives 4; in the last it is 30 × 12 and 0.4 × 40 = 16, so the height of 12 decides. A
// button that starts exactly at y 16 only touches the area and gets 0.
TEST (ComboBoxStyle, TheChevronSizeFollowsTheOverlapOfButtonAndTextArea)
{
    const juce::Rectangle<float> text (10.0f, 4.0f, 80.0f, 12.0f);
    struct Case { juce::Rectangle<float> button; float ascent; int size; };
    const Case cases[] = {
        {{80.0f, 0.0f, 20.0f, 20.0f}, 11.0f, 4},  // 0.4 × ascent limits
        {{88.0f, 0.0f, 12.0f, 20.0f}, 11.0f, 2},  // the overlap is 2 wide
        {{95.0f, 0.0f, 5.0f, 20.0f}, 11.0f, 0},   // right of the text area
        {{0.0f, 16.0f, 100.0f, 4.0f}, 11.0f, 0},  // below it
        {{60.0f, 0.0f, 40.0f, 20.0f}, 40.0f, 12}, // the text area's height limits
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button.toString ());
        EXPECT_EQ (ComboBoxStyle::chevronSize (text, c.button, c.ascent), c.size);
    }
}

TEST (ComboBoxStyle, TheStyleGoesWithItsBox)
{
    // A weak reference turns null when its object is deleted, so it can be asked after the box has
    // gone. The check inside the block makes sure it pointed at the style to begin with.
    juce::WeakReference<juce::LookAndFeel> style;
    {
        auto box = makeStyledBox ({"major"}, true);
        style = &box->getLookAndFeel ();
        ASSERT_NE (dynamic_cast<ComboBoxStyle*> (style.get ()), nullptr);
    }
    EXPECT_EQ (style.get (), nullptr);
}
