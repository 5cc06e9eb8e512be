#pragma once

#include "ui/foundation/layout/LayoutTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvon::Layout
{
class Section;

/** Places the children of one section inside that section's arrange area.

    Owned by its section. The child list is always a copy of the section's child array; an
    arranger may add temporary entries to its copy but never owns or deletes the children.
    Message thread only, like the sections. */
class ArrangerBase
{
public:
    virtual ~ArrangerBase () = default;

    /** The range of sizes that the children need together. */
    virtual SizeLimits getSizeLimits (juce::Array<Section*> children) = 0;

    /** Gives every child its bounds inside the area. */
    virtual void arrange (juce::Array<Section*> children, const juce::Rectangle<int>& area) = 0;

    /** The size the children take when laid out as they currently are, from (0, 0). */
    virtual juce::Rectangle<int> getContentSize (juce::Array<Section*> children) = 0;
};
} // namespace tarvon::Layout
