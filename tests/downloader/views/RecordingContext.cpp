/*
 * Stands in for a real drawing surface and notes what a component paints, so tests can check fills
 * and glyphs without looking at pixels. recordPaint paints a component into a fresh context and
 * returns it. Every entry is stored relative to the painted component, by adding the current
 * state's origin to the local coordinates.
 */
#include "tests/downloader/views/RecordingContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrova::test
{
std::vector<juce::Rectangle<float>> RecordingContext::fillsOf (juce::Colour colour) const
{
    std::vector<juce::Rectangle<float>> result;
    for (const auto& fill : fills)
        if (fill.colour == colour && !fill.bounds.isEmpty ())
            result.push_back (fill.bounds);
    return result;
}

void RecordingContext::setOrigin (juce::Point<int> o)
{
    state ().origin += o.toFloat ();
}

void RecordingContext::addTransform (const juce::AffineTransform& t)
{
    // Only translations occur when painting components at scale 1.
    state ().origin += juce::Point<float> (t.getTranslationX (), t.getTranslationY ());
}

bool RecordingContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    // The clip is kept in absolute coordinates: with the origin at (10, 5), a local rectangle at
    // (0, 0) clips from (10, 5).
    state ().clip = state ().clip.getIntersection (r + state ().origin.toInt ());
    return !state ().clip.isEmpty ();
}

bool RecordingContext::clipToRectangleList (const juce::RectangleList<int>& r)
{
    // Clips to the box around the whole list, so gaps between its rectangles stay inside the clip.
    return clipToRectangle (r.getBounds ());
}

void RecordingContext::clipToPath (const juce::Path& path, const juce::AffineTransform& t)
{
    // Only noted down; the current clip stays as it was.
    pathClips.push_back (path.getBoundsTransformed (t) + state ().origin);
}

bool RecordingContext::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    return state ().clip.intersects (r + state ().origin.toInt ());
}

juce::Rectangle<int> RecordingContext::getClipBounds () const
{
    return state ().clip - state ().origin.toInt ();
}

void RecordingContext::restoreState ()
{
    // The first state is never removed, so there is still one to read after an unmatched restore.
    if (states.size () > 1)
        states.pop_back ();
}

void RecordingContext::record (juce::Rectangle<float> r, bool isPath)
{
    fills.push_back ({r + state ().origin, state ().colour, isPath});
}

void RecordingContext::fillRectList (const juce::RectangleList<float>& list)
{
    for (const auto& r : list)
        record (r, false);
}

void RecordingContext::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    record (path.getBoundsTransformed (t), true);
}

void RecordingContext::drawGlyph (int glyph, const juce::AffineTransform& t)
{
    glyphs.push_back (
        {glyph, juce::Point<float> (t.getTranslationX (), t.getTranslationY ()) + state ().origin,
         state ().font, state ().colour});
}

RecordingContext recordPaint (juce::Component& component)
{
    RecordingContext context (component.getLocalBounds ());
    juce::Graphics g (context);
    // The flag makes JUCE ignore the component's own alpha level.
    component.paintEntireComponent (g, true);
    return context;
}
} // namespace kestrova::test
