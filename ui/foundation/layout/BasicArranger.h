#pragma once

#include "ui/foundation/layout/ArrangerBase.h"

namespace tarvon::Layout
{
/** The row or column arranger that every section has by default.

    Gives every child at least its minimum size along the axis, shares the remaining pixels
    out one at a time (smaller rows first catch up with larger fixed ones), optionally with
    flexible spacers between, before or after the children, and aligns each child across the
    axis by its own justification. Nothing is kept between calls: every operation recomputes
    the limits of its children, and spacers live only inside one operation.

    The fields are plain and public; views and layout attributes set them directly. Message
    thread only. */
class BasicArranger : public ArrangerBase
{
public:
    enum Arrangement
    {
        horizontal = 0,
        vertical = 1
    };

    enum SpacerPlacement
    {
        inBetween = 1,
        before = 2,
        after = 4
    };

    struct SpacerSize
    {
        int minimum = 0;
        int maximum = unlimited;
    };

    BasicArranger () = default;
    BasicArranger (int arrangementToUse, SpacerSize spacerSize, int spacerPlacement)
        : arrangement (arrangementToUse), childSpacerSize (spacerSize),
          childSpacerPlacement (spacerPlacement)
    {
    }

    SizeLimits getSizeLimits (juce::Array<Section*> children) override;
    void arrange (juce::Array<Section*> children, const juce::Rectangle<int>& area) override;
    juce::Rectangle<int> getContentSize (juce::Array<Section*> children) override;

    /** Inserts spacers into the list by childSpacerPlacement; created ones go to `created`. */
    void insertChildSpacers (juce::Array<Section*>& children,
                             juce::OwnedArray<Section>& created) const;

    int arrangement = vertical;
    SpacerSize childSpacerSize;
    int childSpacerPlacement = 0;

private:
    Section* createSpacer () const;
};
} // namespace tarvon::Layout
