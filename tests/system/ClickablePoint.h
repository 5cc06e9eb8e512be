#pragma once

#include "ui/player/PadComponent.h"
#include "ui/player/WavelensCursor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace sonivo::test
{
/** A point of the target, in the window's coordinates, at which the window finds the target
    itself (or one of its children): not under a neighbour drawn over it, as black keys are
    over white ones. Searched from the bottom up, where a white key is its own, and across from
    the middle out. A pad plays only from inside its ring: there, its centre. Message thread. */
inline std::optional<juce::Point<int>> findClickablePoint (juce::Component& window,
                                                           juce::Component& target)
{
    if (auto* pad = dynamic_cast<PadComponent*> (&target))
    {
        const auto centre = pad->cursor != nullptr ? pad->cursor->getBounds ().getCentre ()
                                                   : pad->getLocalBounds ().getCentre ();
        const auto p = window.getLocalPoint (pad, centre);
        auto* hit = window.getComponentAt (p);
        if (pad->isInsideRing (centre) && (hit == pad || pad->isParentOf (hit)))
            return p;
        return std::nullopt;
    }
    const auto area = window.getLocalArea (&target, target.getLocalBounds ());
    for (int fy = 9; fy >= 1; --fy)
        for (int fx : {5, 4, 6, 3, 7, 2, 8})
        {
            const juce::Point<int> p (area.getX () + area.getWidth () * fx / 10,
                                      area.getY () + area.getHeight () * fy / 10);
            auto* hit = window.getComponentAt (p);
            if (hit == &target || target.isParentOf (hit))
                return p;
        }
    return std::nullopt;
}
} // namespace sonivo::test
