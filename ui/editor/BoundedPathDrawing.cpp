/*
 * A stroke is first turned into a filled outline, so one function does the clipping for both.
 */
#include "ui/editor/BoundedPathDrawing.h"

void fillPathWithinBounds (juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& t)
{
    if (path.isEmpty ())
        return;
    const auto area = path.getBoundsTransformed (t).getSmallestIntegerContainer ().expanded (1);
    if (! g.clipRegionIntersects (area))
        return;
    juce::Graphics::ScopedSaveState state (g);
    if (g.reduceClipRegion (area))
        g.fillPath (path, t);
}

void strokePathWithinBounds (juce::Graphics& g, const juce::Path& path,
                             const juce::PathStrokeType& stroke, const juce::AffineTransform& t)
{
    juce::Path outline;
    // The outline already contains t, so the fill below must not apply it again.
    stroke.createStrokedPath (outline, path, t, g.getInternalContext ().getPhysicalPixelScaleFactor ());
    fillPathWithinBounds (g, outline);
}
