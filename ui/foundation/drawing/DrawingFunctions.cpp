/*
 * Turns plain numbers, text and parameter lists into paths and rectangles. The marker and label
 * functions also draw into the graphics context they are given, and leave early when its clip
 * region is empty. The waveform function walks once round the circle and switches slices on the
 * way, reading boundaries and reverse flags through small helpers that do no range checks, so it
 * works out the usable slice count first.
 */
#include "ui/foundation/drawing/DrawingFunctions.h"

#include "controllable/api/ParameterValue.h"
#include "controllable/api/ParameterValueList.h"

#include <cmath>
#include <iostream>

juce::Path createRingMarkerPath (bool horizontalSpokes, bool verticalSpokes,
                                 juce::Point<float> centre, float radius)
{
    // With spokes and radius 10 the ring's outer radius is 7.4, which leaves 2.6 for each spoke.
    const float ringRadius = (horizontalSpokes || verticalSpokes) ? 0.74f * radius : radius;

    juce::Path path;
    // The angles span a full turn, so the pie segment closes into a ring; 0.68 is the hole's share
    // of its radius.
    path.addPieSegment (centre.x - ringRadius, centre.y - ringRadius, 2.0f * ringRadius,
                        2.0f * ringRadius, 0.0f, 6.2831855f, 0.68f);

    juce::Path spoke;
    // Only the left spoke is laid out. Turning it about the centre by pi gives the right one, by
    // half pi the top one and by minus half pi the bottom one.
    spoke.addLineSegment ({centre.x - radius, centre.y, centre.x - ringRadius, centre.y}, 2.0f);
    const auto addRotated = [&] (float angle)
    { path.addPath (spoke, juce::AffineTransform::rotation (angle, centre.x, centre.y)); };

    if (horizontalSpokes)
    {
        path.addPath (spoke);
        addRotated (juce::MathConstants<float>::pi);
    }
    if (verticalSpokes)
    {
        addRotated (juce::MathConstants<float>::halfPi);
        addRotated (-juce::MathConstants<float>::halfPi);
    }
    return path;
}

void fillRingMarker (juce::Graphics& g, juce::Colour colour, bool horizontalSpokes,
                     bool verticalSpokes, juce::Point<float> centre, float radius)
{
    if (g.getClipBounds ().isEmpty ())
        return;
    g.setColour (colour);
    g.fillPath (createRingMarkerPath (horizontalSpokes, verticalSpokes, centre, radius));
}

namespace
{
// A missing parameter counts as an empty list, which keeps the unchecked readers below from being
// called on it.
int listSize (tvnControllableAPI::Parameter* parameter)
{
    return parameter != nullptr ? parameter->getValueList ()->size () : 0;
}

// The index is not checked: it must be below listSize of the same parameter.
double positionAt (tvnControllableAPI::Parameter* positions, int index)
{
    return positions->getValueList ()
        ->getItems ()
        .getObjectPointerUnchecked (index)
        ->getAsDouble ();
}

bool flagAt (tvnControllableAPI::Parameter* flags, int index)
{
    return flags->getValueList ()->getItems ().getObjectPointerUnchecked (index)->getAsBool ();
}
} // namespace

void createCircularWaveformPath (bool outerEdge, juce::Path& path,
                                 const juce::Array<float>& overview,
                                 tvnControllableAPI::Parameter* slicePositions,
                                 tvnControllableAPI::Parameter* sliceReverse, bool loopReversed,
                                 float centreX, float centreY, float radius)
{
    constexpr int pairs = waveformOverviewPairs;
    // Two halves of 512 pairs make 2048 floats; the unchecked reads below rely on this test.
    if (overview.size () < 2 * pairs * 2)
        return;

    // Slice n runs from position n to position n + 1 and has flag n: only as many slices as
    // both lists describe exist. Without one whole slice the loop is one forward slice.
    const int numPositions = listSize (slicePositions);
    const int numFlags = listSize (sliceReverse);
    // Five positions and three flags give three slices, so reading position n + 1 stays inside the
    // list.
    const int numSlices = juce::jmin (numPositions - 1, numFlags);

    double lo = 0.0, hi = 1.0;
    bool reversed = false;
    if (numSlices >= 1)
    {
        lo = positionAt (slicePositions, 0);
        hi = positionAt (slicePositions, 1);
        reversed = flagAt (sliceReverse, 0);
    }
    // Index of the slice to load when the current one ends; slice 0 is already loaded above.
    int next = 1;
    bool started = false;

    for (int i = 0; i < pairs; ++i)
    {
        const double p = i / (double)pairs;
        // At most one slice is entered per point, so a slice shorter than 1/512 of the loop still
        // takes up one point.
        if (p >= hi)
        {
            // Past the end of the last slice no points are added; closing the contour bridges that
            // gap with a straight line.
            if (next >= numSlices)
                continue;
            reversed = flagAt (sliceReverse, next);
            lo = positionAt (slicePositions, next);
            hi = positionAt (slicePositions, next + 1);
            ++next;
        }

        // In the backwards half, position x of the sample lies at 1 - x, so a slice starts there
        // at 1 - hi. For a reversed slice from 0.2 to 0.5, p = 0.2 reads at 0.5 and p = 0.4 at
        // 0.7.
        const double q = reversed ? p - lo + (1.0 - hi) : p;
        // Equal flags select the first half of the overview, differing flags the second.
        const int half = (reversed == loopReversed) ? 0 : pairs;
        // The clamp keeps the index inside the chosen half, even when the positions lie outside 0
        // to 1.
        const int k = juce::jlimit (0, pairs - 1, (int)(q * pairs));
        const float minimum = overview.getUnchecked ((half + k) * 2);
        const float maximum = overview.getUnchecked ((half + k) * 2 + 1);

        // Maps -1…1 to 0…1, so a maximum of 0.5 gives 0.75. The limits on either side of 0.5 keep
        // a band 0.005 wide between the two edges where the sample is silent.
        float a = outerEdge ? juce::jmax (0.5025f, (maximum + 1.0f) * 0.5f)
                            : juce::jmin (0.4975f, (minimum + 1.0f) * 0.5f);
        a = juce::jlimit (-1.0f, 1.0f, a);
        const float d = 0.9f * radius * a;

        // Sine for x and minus cosine for y put angle 0 at the top; point 128 of 512 lies at the
        // right.
        const float theta = (float)i * juce::MathConstants<float>::twoPi / (float)pairs;
        const juce::Point<float> point (centreX + d * std::sin (theta),
                                        centreY - d * std::cos (theta));
        if (!started)
        {
            path.startNewSubPath (point);
            started = true;
        }
        else
            path.lineTo (point);
    }
    path.closeSubPath (); // does nothing on an empty path or one that already ends closed
}

void createTextPath (juce::Path& path, const juce::Font& font, const juce::String& text,
                     juce::Rectangle<float> area, juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, area.getX (), area.getY (), area.getWidth (),
                          area.getHeight (), justification, 1, 0.7f);
    // createPath appends, so the old contents have to go first.
    path.clear ();
    glyphs.createPath (path);
}

void drawFittedLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification, int maximumLines,
                          float minimumHorizontalScale)
{
    // The font and colour come from the graphics context, so the caller sets both before the call.
    if (g.getClipBounds ().isEmpty ())
        return;
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (g.getCurrentFont (), text, area.getX (), area.getY (), area.getWidth (),
                          area.getHeight (), justification, maximumLines, minimumHorizontalScale);
    juce::Path path;
    glyphs.createPath (path);
    g.fillPath (path);
    g.strokePath (path, juce::PathStrokeType (0.1f));
}

void computeKeyboardKeyBounds (juce::Array<juce::Rectangle<float>>& out, int firstNote, int numKeys,
                               juce::Rectangle<float> area)
{
    out.clearQuick ();
    if (numKeys < 1)
        return;

    // Seven of twelve keys are white: 25 keys give 14 (from 14.58). Twelve keys in a width of 146
    // leave 140 after six gaps, so each white key is 20 wide.
    const int whiteKeys = (int)((float)numKeys / 12.0f * 7.0f);
    const float keyWidth =
        std::floor ((area.getWidth () - (float)(whiteKeys - 1)) / (float)whiteKeys);

    juce::Rectangle<float> previous;
    for (int note = firstNote; note < firstNote + numKeys; ++note)
    {
        // Adding 12 before the second remainder keeps negative notes in range: -1 gives 11.
        const int pitchClass = ((note % 12) + 12) % 12;
        const bool black = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 ||
                           pitchClass == 8 || pitchClass == 10;
        juce::Rectangle<float> key;
        if (black)
        {
            // The key before a black key is white, except at the start of the range: a first note
            // that is black gets an empty rectangle at the origin. After a white key from 0 to 20,
            // the black key runs from 5 to 20.
            const float width = previous.getWidth () * 0.75f;
            key = {previous.getRight () - width, previous.getY (), width,
                   previous.getHeight () * 0.55f};
        }
        else
        {
            const float width = juce::jmin (keyWidth, area.getWidth ());
            key = {area.getX (), area.getY (), width, area.getHeight ()};
            // The step is capped at the remaining width, so the area never turns negative; keys
            // after that get width 0.
            const float step = juce::jmin (keyWidth + 1.0f, area.getWidth ());
            area.setLeft (area.getX () + step); // moves the left edge, shrinking the width
            if (width < keyWidth)
                std::cerr << "Error on render keyboard. key width Is: " << width
                          << " Exptected: " << keyWidth << std::endl;
        }
        out.add (key);
        previous = key;
    }
}
