#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace sonivo::test
{
/** A point of the target, in the window's coordinates, at which the window finds the target
    itself (or one of its children): not under a neighbour drawn over it, as black keys are
    over white ones. Searched from the bottom up, where a white key is its own, and across from
    the middle out. Message thread. */
inline std::optional<juce::Point<int>> findClickablePoint (juce::Component& window,
                                                           juce::Component& target)
{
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
