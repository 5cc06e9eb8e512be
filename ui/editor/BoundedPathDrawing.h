#pragma once

#include <juce_graphics/juce_graphics.h>

// Path filling and stroking for small shapes in large components. The software renderer
// builds a path's edge table over the whole clip, so a marker or a caption in an editor-sized
// component costs as much as the component's height; these functions first narrow the clip to
// the shape's own pixels (plus one pixel round them) and then draw exactly what
// Graphics::fillPath and Graphics::strokePath draw.
// Threads: whichever thread paints into the Graphics.

/** Fills path, transformed by t, in the current colour or brush. */
void fillPathWithinBounds (juce::Graphics& g, const juce::Path& path,
                           const juce::AffineTransform& t = {});

/** Strokes path, transformed by t, as Graphics::strokePath does at the context's pixel scale. */
void strokePathWithinBounds (juce::Graphics& g, const juce::Path& path,
                             const juce::PathStrokeType& stroke,
                             const juce::AffineTransform& t = {});
