#include "screenshots/SectionOutline.h"

namespace sonivo::screenshots
{
namespace
{
const juce::Colour depthColours[]{juce::Colour (0xffff5c00), juce::Colour (0xff4fc3f7),
                                  juce::Colour (0xff9ccc65), juce::Colour (0xffffd54f),
                                  juce::Colour (0xffba68c8), juce::Colour (0xffef5350),
                                  juce::Colour (0xff4db6ac)};
constexpr int labelHeight = 11;

bool startsAtParentCorner (const tarvon::Layout::Section& section)
{
    if (section.parent == nullptr || section.parent->bounds.isEmpty () || section.bounds.isEmpty ())
        return false;
    const auto offset = section.bounds.getPosition () - section.parent->bounds.getPosition ();
    return std::abs (offset.x) <= 6 && std::abs (offset.y) <= 6;
}
} // namespace

SectionOutline::SectionOutline (tarvon::Layout::Section& rootToShow) : root (rootToShow)
{
    setInterceptsMouseClicks (false, false);
}

void SectionOutline::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName (), 10.0f, juce::Font::plain));
    paintSection (g, root, 0);
}

void SectionOutline::paintSection (juce::Graphics& g, tarvon::Layout::Section& section, int depth)
{
    const auto bounds = section.bounds;
    if (bounds.getWidth () > 0 && bounds.getHeight () > 0 && !section.isCollapsed ())
    {
        const auto colour = depthColours[depth % (int)std::size (depthColours)];
        g.setColour (colour);
        g.drawRect (bounds, 1);

        // Nested sections often start at (or next to) their parent's corner: the outermost of
        // them writes the names of the whole chain inside the innermost one, one name per line
        // when there is room and "A > B > C" otherwise, so that no name covers another.
        if (!startsAtParentCorner (section))
        {
            juce::StringArray names{section.name};
            auto* innermost = &section;
            while (!innermost->children.isEmpty () &&
                   startsAtParentCorner (*innermost->children.getFirst ()))
            {
                innermost = innermost->children.getFirst ();
                names.add (innermost->name);
            }

            juce::Graphics::ScopedSaveState clip (g);
            g.reduceClipRegion (innermost->bounds.reduced (1));
            const auto area = innermost->bounds.reduced (3, 1);
            g.setColour (colour.brighter (0.4f));
            if (names.size () * labelHeight <= area.getHeight () + 2)
            {
                for (int i = 0; i < names.size (); ++i)
                    g.drawFittedText (
                        names[i],
                        area.withY (area.getY () + i * labelHeight).withHeight (labelHeight),
                        juce::Justification::topLeft, 1, 0.5f);
            }
            else
            {
                const int lines = std::max (1, area.getHeight () / labelHeight);
                g.drawFittedText (names.joinIntoString (" > "), area, juce::Justification::topLeft,
                                  lines, 0.6f);
            }
        }
    }

    for (auto* child : section.children)
        paintSection (g, *child, depth + 1);
}

//==============================================================================
OutlinedLayoutView::OutlinedLayoutView ()
{
    layoutComponent.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (layoutComponent);
    root.attachComponent (&layoutComponent, false);
    contentRoot = root.addChildSection ("contentRoot");
    addAndMakeVisible (outline);
}

void OutlinedLayoutView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191919));
}

void OutlinedLayoutView::resized ()
{
    layoutComponent.setBounds (getLocalBounds ()); // lays the whole tree out
    // Once more, as a view is laid out again when it is shown: resize callbacks that change
    // geometry (padding, insets) take effect at the next layout.
    root.setBounds (getLocalBounds ());
    outline.setBounds (getLocalBounds ());
    outline.toFront (false);
}
} // namespace sonivo::screenshots
