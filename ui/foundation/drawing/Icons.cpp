/*
 * Draws each icon in its own fixed coordinate system, so callers scale the path to the size they
 * need. Shapes come from SVG path text, from points computed on circles and curves, or from glyph
 * outlines. Arcs and the infinity sign start as centre lines that a shared helper widens into
 * filled bands. Non-zero winding keeps overlapping parts solid.
 */
#include "ui/foundation/drawing/Icons.h"

#include "ui/foundation/drawing/MonoFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

/** The band of the given width along a path, as a filled outline. */
juce::Path bandAlong (const juce::Path& centreLine, float width)
{
    // Stroking yields an outline that can overlap itself; with non-zero winding the overlaps stay
    // filled instead of turning into holes.
    juce::Path band;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (band, centreLine);
    band.setUsingNonZeroWinding (true);
    return band;
}
} // namespace

void createUndoRedoArrowPath (juce::Path& path, bool undo)
{
    // The two strings mirror each other: each x is 21.39 minus its counterpart, so 4.83 becomes
    // 16.56, while y stays the same.
    path = juce::Drawable::parseSVGPath (
        undo ? "M4.83,6.99 L10.4,1.41 L8.99,0 L0,8.99 L19.39,8.99 L19.39,16.99 L21.39,16.99 "
               "L21.39,6.99 L4.83,6.99 z"
             : "M16.56,6.99 L10.99,1.41 L12.4,0 L21.39,8.99 L2,8.99 L2,16.99 L0,16.99 L0,6.99 "
               "L16.56,6.99 z");
    path.setUsingNonZeroWinding (true);
}

// Stand-in artwork: our own gear, drawn from its proportions (eight teeth, a round hole).
void createSettingsIconPath (juce::Path& path)
{
    constexpr float centre = 6400.0f, outer = 6400.0f, root = 5000.0f, hole = 2100.0f;
    constexpr int teeth = 8;
    // Angle 0 points up and growing angles run clockwise on screen.
    const auto at = [] (float radius, float angle)
    {
        return juce::Point<float> (centre + radius * std::sin (angle),
                                   centre - radius * std::cos (angle));
    };

    path.clear ();
    for (int i = 0; i < teeth; ++i)
    {
        // Tooth centres are a turn divided by eight apart, about 0.785 radians, with the first at
        // the top.
        const float middle = (float)i * 2.0f * pi / (float)teeth;
        // The tooth spans 0.52 radians at the root and 0.32 at the tip, so it tapers. About 0.265
        // remains up to the next tooth, which three points split into four equal steps.
        const juce::Point<float> corners[] = {at (root, middle - 0.26f), at (outer, middle - 0.16f),
                                              at (outer, middle + 0.16f),
                                              at (root, middle + 0.26f)};
        for (int c = 0; c < 4; ++c)
        {
            // Only the very first corner opens the contour; all teeth and gaps then join into one
            // outline.
            if (i == 0 && c == 0)
                path.startNewSubPath (corners[c]);
            else
                path.lineTo (corners[c]);
        }
        // The root circle between this tooth and the next.
        for (int step = 1; step < 4; ++step)
            path.lineTo (
                at (root, middle + 0.26f + (float)step * (2.0f * pi / teeth - 0.52f) / 4.0f));
    }
    path.closeSubPath ();

    // The hole runs the other way round, so non-zero winding leaves it empty.
    constexpr int holeSteps = 48;
    path.startNewSubPath (at (hole, 0.0f));
    // Stops one step short of the full turn, since closing the contour draws the last edge.
    for (int step = 1; step < holeSteps; ++step)
        path.lineTo (at (hole, -(float)step * 2.0f * pi / (float)holeSteps));
    path.closeSubPath ();
    path.setUsingNonZeroWinding (true);
}

// Stand-in artwork: our own signal sign, a dot with two arcs on each side.
void createSignalIconPath (juce::Path& path)
{
    constexpr float cx = 50.0f, cy = 30.0f;
    path.clear ();
    path.addEllipse (cx - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    // Bands 5 wide round radii 17 and 29 cover 14.5 to 19.5 and 26.5 to 31.5, clear of the dot,
    // which ends at 7.
    for (const float radius : {17.0f, 29.0f})
        for (const float side : {0.0f, pi})
        {
            juce::Path arc;
            // Angles run clockwise from the top, so 45 to 135 degrees is the right arc; adding pi
            // gives the left one.
            arc.addCentredArc (cx, cy, radius, radius, 0.0f, side + 0.25f * pi, side + 0.75f * pi,
                               true);
            path.addPath (bandAlong (arc, 5.0f));
        }
    path.setUsingNonZeroWinding (true);
}

// Stand-in artwork: our own infinity sign, a lemniscate drawn as a band.
void createInfinityIconPath (juce::Path& path)
{
    constexpr int steps = 96;
    constexpr float halfWidth = 44.0f, band = 10.0f;
    juce::Path centreLine;
    for (int i = 0; i <= steps; ++i)
    {
        // t = 0 gives the right tip at x = 44, a quarter turn the crossing at the origin and a
        // half turn the left tip at -44.
        const float t = (float)i * 2.0f * pi / (float)steps;
        const float d = 1.0f + std::sin (t) * std::sin (t);
        const juce::Point<float> p (halfWidth * std::cos (t) / d,
                                    halfWidth * std::sin (t) * std::cos (t) / d);
        if (i == 0)
            centreLine.startNewSubPath (p);
        else
            centreLine.lineTo (p);
    }
    centreLine.closeSubPath ();
    path = bandAlong (centreLine, band);
    // The curve is centred on the origin. Measuring the finished band rather than the centre line
    // counts its thickness too, so the icon starts exactly at (0, 0).
    const auto bounds = path.getBounds ();
    path.applyTransform (juce::AffineTransform::translation (-bounds.getX (), -bounds.getY ()));
}

void createCornerMarksIconPath (juce::Path& path)
{
    path.clear ();
    // Each row holds the end of one leg, the corner, and the end of the other leg.
    const float marks[4][6] = {{0, 20, 0, 0, 20, 0},
                               {30, 0, 50, 0, 50, 20},
                               {50, 30, 50, 50, 30, 50},
                               {20, 50, 0, 50, 0, 30}};
    for (const auto& m : marks)
    {
        path.startNewSubPath (m[0], m[1]);
        path.lineTo (m[2], m[3]);
        path.lineTo (m[4], m[5]);
        // Closing straight from the second leg's end would add a diagonal. From the corner,
        // closing only retraces the first leg, so a stroke shows a plain L.
        path.lineTo (m[2], m[3]); // back to the corner
        path.closeSubPath ();
    }
    path.setUsingNonZeroWinding (true);
}

void createCharacterBoxesIconPath (juce::Path& path, bool letters)
{
    path.clear ();
    const char* const characters[] = {letters ? "A" : "0", letters ? "B" : "1",
                                      letters ? "C" : "a"};
    const auto font = getMonoFontSecondary (50.0f);
    for (int i = 0; i < 3; ++i)
    {
        // Boxes start at x = 0, 40 and 80 and share their inner sides, which makes the row 120
        // wide.
        const float x = 40.0f * (float)i;
        path.addLineSegment ({x, 0.0f, x + 40.0f, 0.0f}, 1.0f);
        path.addLineSegment ({x + 40.0f, 0.0f, x + 40.0f, 60.0f}, 1.0f);
        path.addLineSegment ({x + 40.0f, 60.0f, x, 60.0f}, 1.0f);
        path.addLineSegment ({x, 60.0f, x, 0.0f}, 1.0f);

        juce::GlyphArrangement glyph;
        // An inset of 5 on each side leaves 30 × 50 for the character.
        glyph.addFittedText (font, characters[i], x + 5.0f, 5.0f, 30.0f, 50.0f,
                             juce::Justification::centred, 1);
        glyph.createPath (path);
    }
    path.setUsingNonZeroWinding (true);
}
