#include "tests/support/TextContrast.h"

#include <cmath>
#include <unordered_map>

namespace sonivo::test
{
namespace
{
/** The relative luminance of an sRGB colour (0 black … 1 white). */
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed ()) + 0.7152 * linear (c.getGreen ()) +
           0.0722 * linear (c.getBlue ());
}

/** Twice the size: at the window's own size a one-pixel stroke of a small font rarely covers a
    whole pixel, and its ink never shows its full colour. */
constexpr int snapshotScale = 2;

/** An area of the window in which one text is drawn. */
struct TextArea
{
    juce::String description;
    juce::Rectangle<int> area;
    bool graphic = false;
};

/** The text of the label attached to the component in the window, or nothing. */
juce::String attachedLabelText (juce::Component& window, juce::Component& component)
{
    if (auto* label = dynamic_cast<juce::Label*> (&window))
        if (label->getAttachedComponent () == &component)
            return label->getText ();
    for (auto* child : window.getChildren ())
        if (auto text = attachedLabelText (*child, component); text.isNotEmpty ())
            return text;
    return {};
}

/** Columns whose ink differs from what lies behind by less than this hold no mark. */
constexpr float noInk = 1.15f;

/** The contrast of the least readable mark in the area: the area is cut into marks (runs of
    columns with ink, such as letters, words or a tick box) and each mark counts with its
    strongest pixel against the colour that most of the area shows. So a dim word beside a
    bright one, or a dim name beside a bright tick box, is not hidden by its neighbour. 1 when
    the area shows no ink at all. */
float weakestMarkContrast (const juce::Image& snapshot, const TextArea& text)
{
    const auto area = (text.area * snapshotScale).getIntersection (snapshot.getBounds ());
    std::unordered_map<juce::uint32, int> counts;
    for (int y = area.getY (); y < area.getBottom (); ++y)
        for (int x = area.getX (); x < area.getRight (); ++x)
            ++counts[snapshot.getPixelAt (x, y).getARGB ()];
    if (counts.empty ())
        return 1.0f;
    auto mostShown = counts.begin ();
    for (auto it = counts.begin (); it != counts.end (); ++it)
        if (it->second > mostShown->second)
            mostShown = it;
    const juce::Colour behind (mostShown->first);

    float weakest = 0.0f, mark = 1.0f;
    const auto endMark = [&]
    {
        if (mark > 1.0f)
            weakest = weakest == 0.0f ? mark : std::min (weakest, mark);
        mark = 1.0f;
    };
    for (int x = area.getX (); x < area.getRight (); ++x)
    {
        float column = 1.0f;
        for (int y = area.getY (); y < area.getBottom (); ++y)
            column = std::max (column, contrastRatio (snapshot.getPixelAt (x, y), behind));
        if (column < noInk)
            endMark ();
        else
            mark = std::max (mark, column);
    }
    endMark ();
    return weakest == 0.0f ? 1.0f : weakest;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** Collects the text areas of component and its showing, enabled descendants. */
void collectTexts (juce::Component& window, juce::Component& component,
                   juce::Array<TextArea>& texts)
{
    // The window itself is measured whether it shows on the desktop or not.
    if ((&component != &window && !component.isVisible ()) || !component.isEnabled ())
        return;
    const auto bounds = window.getLocalArea (&component, component.getLocalBounds ());

    if (auto* label = dynamic_cast<juce::Label*> (&component))
    {
        if (label->getText ().isNotEmpty () && !label->isBeingEdited ())
            texts.add ({"label " + quoted (label->getText ()), bounds});
    }
    else if (auto* button = dynamic_cast<juce::Button*> (&component))
    {
        const bool showsText = dynamic_cast<juce::TextButton*> (button) != nullptr ||
                               dynamic_cast<juce::ToggleButton*> (button) != nullptr;
        if (showsText && button->getButtonText ().isNotEmpty ())
            texts.add ({"button " + quoted (button->getButtonText ()), bounds});
        if (dynamic_cast<juce::DrawableButton*> (button) != nullptr)
            texts.add ({"icon of button " + quoted (button->getName ()), bounds, true});
    }
    else if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
    {
        if (editor->getText ().isNotEmpty ())
            texts.add ({"text field " + quoted (editor->getText ()), bounds});
        return; // its inner components draw its text
    }
    else if (auto* list = dynamic_cast<juce::ListBox*> (&component))
    {
        const int rows = list->getModel () != nullptr ? list->getModel ()->getNumRows () : 0;
        const auto shown =
            window.getLocalArea (list->getViewport (), list->getViewport ()->getLocalBounds ());
        if (rows == 0)
            texts.add ({"empty list " + quoted (attachedLabelText (window, *list)),
                        bounds.withHeight (bounds.getHeight () / 2)});
        for (int row = 0; row < rows; ++row)
        {
            const auto area = window.getLocalArea (list, list->getRowPosition (row, true))
                                  .getIntersection (shown);
            if (!area.isEmpty ())
                texts.add ({"row " + juce::String (row) + " of list " + quoted (list->getName ()) +
                                " " + quoted (list->getModel ()->getNameForRow (row)),
                            area});
        }
    }
    else if (auto* box =
                 dynamic_cast<juce::FileChooserDialogBox*> (component.getParentComponent ());
             box != nullptr && &component == box->getContentComponent ())
    {
        // The header lies above the box's list and buttons.
        auto header = bounds;
        for (auto* child : component.getChildren ())
            if (child->isVisible ())
                header.setBottom (std::min (header.getBottom (), bounds.getY () + child->getY ()));
        texts.add ({"header of " + quoted (box->getName ()), header});
    }
    else if (auto* handler = component.getAccessibilityHandler ();
             handler != nullptr && handler->getRole () == juce::AccessibilityRole::menuItem &&
             handler->getTitle ().isNotEmpty ())
    {
        texts.add ({"menu item " + quoted (handler->getTitle ()), bounds});
    }

    for (auto* child : component.getChildren ())
        collectTexts (window, *child, texts);
}
} // namespace

float contrastRatio (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (float)((std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05));
}

std::vector<ShownText> measureShownTexts (juce::Component& window)
{
    juce::Array<TextArea> texts;
    collectTexts (window, window, texts);
    const auto snapshot =
        window.createComponentSnapshot (window.getLocalBounds (), true, (float)snapshotScale);

    std::vector<ShownText> shown;
    for (const auto& text : texts)
        shown.push_back ({text.description, weakestMarkContrast (snapshot, text), text.graphic});
    return shown;
}
} // namespace sonivo::test
