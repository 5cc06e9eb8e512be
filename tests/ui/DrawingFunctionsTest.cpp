/*
 * Checks keyboard key rectangles, the ring marker and the circular waveform by their geometry,
 * without painting a pixel. The waveform tests build an artificial overview, have a path made from
 * it, take the path's points back out and turn their radii into amplitudes. Where the overview is
 * a ramp, an amplitude tells which entry a point was read from. Slice positions and flags reach
 * the drawing function as parameter value lists, and the keyboard test also reads what is reported
 * on stderr.
 */
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "controllable/handle/ParamDefHandles.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Every point of a path's first contour. */
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    // Takes the start point and the ends of straight lines; curves and closing elements add
    // nothing, so closing an outline does not raise the count.
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next ();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath ||
            it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
    return points;
}

/** An overview of 2 × 512 pairs: forward pair k = (-f(k), f(k)), backward pair k = (-b(k), b(k)).
 */
juce::Array<float> makeOverview (std::function<float (int)> forward,
                                 std::function<float (int)> backward)
{
    // The result is flat: pair k of a half starts at index 2 × (512 × half + k). Forward pair 100
    // is at 200, backward pair 44 at 2 × 556 = 1112, and the whole holds 2048 values.
    juce::Array<float> overview;
    for (int half = 0; half < 2; ++half)
        for (int k = 0; k < waveformOverviewPairs; ++k)
        {
            const float v = half == 0 ? forward (k) : backward (k);
            overview.add (-v);
            overview.add (v);
        }
    return overview;
}

/** A slice-position and a slice-reverse parameter with the given lists. */
struct Slices
{
    Slices (std::vector<double> positions, std::vector<bool> flags)
        : positionsParam ("slices"), flagsParam ("reversals")
    {
        // The lists are filled just as given and may differ in length, which the test of
        // incomplete lists relies on. A complete set has one position more than flags, as each
        // flag belongs to the slice between two neighbouring positions.
        for (auto p : positions)
            positionsParam.def->getValueList ()->addDouble (p);
        for (auto f : flags)
            flagsParam.def->getValueList ()->addBool (f);
    }
    tvnControllableHandle::FloatParamDefHandle positionsParam;
    tvnControllableHandle::BoolParamDefHandle flagsParam;
};

float radiusOf (juce::Point<float> p, juce::Point<float> centre)
{
    return p.getDistanceFrom (centre);
}
} // namespace

// Twelve keys contain seven white ones, each 19 wide with a gap of 1 between them: 7 × 19 + 6 =
// 139, so the width divides without a remainder. A black key is 0.75 × 19 = 14.25 wide.
TEST (KeyboardKeys, TwelveKeysOverWidth139GiveWhiteKeys19WideAndBlackKeysOnTheirRightEdges)
{
    juce::Array<juce::Rectangle<float>> keys;
    computeKeyboardKeyBounds (keys, 0, 12, {0.0f, 0.0f, 139.0f, 40.0f});
    ASSERT_EQ (keys.size (), 12);
    float whiteX = 0.0f;
    for (int note = 0; note < 12; ++note)
    {
        SCOPED_TRACE (note);
        const auto& key = keys[note];
        const bool black = note == 1 || note == 3 || note == 6 || note == 8 || note == 10;
        if (black)
        {
            EXPECT_FLOAT_EQ (key.getWidth (), 14.25f);
            EXPECT_FLOAT_EQ (key.getHeight (), 0.55f * 40.0f);
            // The note below each of the five black notes is a white one, so the previous entry is
            // the key whose right edge counts.
            EXPECT_FLOAT_EQ (key.getRight (), keys[note - 1].getRight ());
            EXPECT_FLOAT_EQ (key.getY (), 0.0f);
        }
        else
        {
            EXPECT_FLOAT_EQ (key.getX (), whiteX);
            EXPECT_FLOAT_EQ (key.getWidth (), 19.0f);
            EXPECT_FLOAT_EQ (key.getHeight (), 40.0f);
            // Key width plus the gap of 1. Black keys do not move the position on, as they lie
            // over the white ones.
            whiteX += 20.0f;
        }
    }
}

TEST (KeyboardKeys, KeysBeyondTheComputedWhiteKeysAreNarrowedAndEachIsReported)
{
    // The white-key count is taken as 7/12 of the keys, so a range ending on an extra white key
    // leaves it too little room: 13 keys have 8 white keys but room for 7.
    struct Case
    {
        int firstNote, numKeys;
        float width;
        std::vector<float> narrowed; // widths of the narrowed white keys, in order
        const char* message;
    };
    // For 13 keys, 7/12 gives 7 white keys of 19; the eighth would start at 7 × 20 = 140, past the
    // end, so nothing is left for it. For 20 keys it gives 11 keys of 11 pixels; the twelfth
    // starts at 11 × 12 = 132 and gets the remaining 7. Twelve keys fit exactly and report
    // nothing.
    const Case cases[] = {
        {0, 13, 139.0f, {0.0f}, "Error on render keyboard. key width Is: 0 Exptected: 19\n"},
        {0, 20, 139.0f, {7.0f}, "Error on render keyboard. key width Is: 7 Exptected: 11\n"},
        {0, 12, 139.0f, {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numKeys);
        juce::Array<juce::Rectangle<float>> keys;
        // Created anew for each case and before the call, so the text read below holds the
        // messages of this case alone.
        sonivo::test::StderrCapture capture;
        computeKeyboardKeyBounds (keys, c.firstNote, c.numKeys, {0.0f, 0.0f, c.width, 10.0f});
        const auto text = capture.text ();
        ASSERT_EQ (keys.size (), c.numKeys);

        std::vector<float> narrowed;
        // Full height picks out the white keys, as black ones are only 0.55 as high. Key 0 serves
        // as the normal width and is therefore not examined itself.
        for (int i = 1; i < keys.size (); ++i)
            if (keys[i].getHeight () == 10.0f && keys[i].getWidth () < keys[0].getWidth ())
                narrowed.push_back (keys[i].getWidth ());
        EXPECT_EQ (narrowed, c.narrowed);
        EXPECT_EQ (text, c.message);
        EXPECT_LE (keys.getLast ().getRight (), c.width);
    }
}

// The array starts with one rectangle in it, so the test can tell clearing the array from merely
// adding nothing.
TEST (KeyboardKeys, NoKeysGiveAnEmptyArray)
{
    juce::Array<juce::Rectangle<float>> keys{juce::Rectangle<float> (1, 1, 1, 1)};
    computeKeyboardKeyBounds (keys, 0, 0, {0.0f, 0.0f, 100.0f, 10.0f});
    EXPECT_TRUE (keys.isEmpty ());
}

// The pie segment's arcs are approximated by curves: bounds agree to about 0.01 pixel.
TEST (RingMarker, WithoutSpokesAPlainRingWithSpokesASmallerRingAndSpokesToTheRadius)
{
    const juce::Point<float> c (50.0f, 40.0f);
    const float r = 20.0f;

    const auto ring = createRingMarkerPath (false, false, c, r);
    EXPECT_NEAR (ring.getBounds ().getX (), 30.0f, 0.01f);
    EXPECT_NEAR (ring.getBounds ().getWidth (), 2.0f * r, 0.01f);
    EXPECT_NEAR (ring.getBounds ().getHeight (), 2.0f * r, 0.01f);
    EXPECT_FALSE (ring.contains (c)); // hollow: inner radius 0.68 r
    // 0.66 and 0.7 lie just on either side of the inner edge at 0.68 r.
    EXPECT_FALSE (ring.contains (c.translated (0.66f * r, 0)));
    EXPECT_TRUE (ring.contains (c.translated (0.7f * r, 0)));

    const auto horizontal = createRingMarkerPath (true, false, c, r);
    EXPECT_NEAR (horizontal.getBounds ().getWidth (), 2.0f * r, 0.01f); // spokes reach r
    // Only the ring counts for the height, 2 × 0.74 × 20 = 29.6, while the spokes keep the width
    // at 40.
    EXPECT_NEAR (horizontal.getBounds ().getHeight (), 2.0f * 0.74f * r, 0.01f);
    EXPECT_FALSE (horizontal.contains (c.translated (0.0f, 0.8f * r))); // ring ends at 0.74 r
    EXPECT_TRUE (horizontal.contains (c.translated (0.9f * r, 0.0f)));  // spoke 0.74 r … r
    EXPECT_TRUE (horizontal.contains (c.translated (-0.9f * r, 0.0f)));
    EXPECT_FALSE (horizontal.contains (c.translated (0.0f, -0.9f * r)));

    // With both pairs of spokes the bounds are 40 × 40 as for the plain ring, so it takes the
    // probes below to find the spokes.
    const auto both = createRingMarkerPath (true, true, c, r);
    EXPECT_NEAR (both.getBounds ().getWidth (), 2.0f * r, 0.01f);
    EXPECT_NEAR (both.getBounds ().getHeight (), 2.0f * r, 0.01f);
    EXPECT_TRUE (both.contains (c.translated (0.0f, -0.9f * r)));
    EXPECT_TRUE (both.contains (c.translated (0.0f, 0.9f * r)));
}

// An amplitude a lies at 0.45 × (1 + a) of the radius, half of the drawable 0.9 for silence. The
// two outlines come out as if silence were ±0.005: 0.45 × 1.005 = 0.45225 and 0.45 × 0.995 =
// 0.44775, so a thin band remains between them.
TEST (CircularWaveform, SilenceGivesTwoCirclesJustOutsideAndInsideHalfTheDrawableRadius)
{
    const auto silence = makeOverview ([] (int) { return 0.0f; }, [] (int) { return 0.0f; });
    const juce::Point<float> c (100.0f, 80.0f);
    for (const bool outer : {true, false})
    {
        SCOPED_TRACE (outer);
        juce::Path path;
        createCircularWaveformPath (outer, path, silence, nullptr, nullptr, false, c.x, c.y, 50.0f);
        const auto points = pointsOf (path);
        ASSERT_EQ (points.size (), 512u);
        for (auto p : points)
            ASSERT_NEAR (radiusOf (p, c), (outer ? 0.45225f : 0.44775f) * 50.0f, 1e-3f);
        EXPECT_NEAR (points[0].x, c.x, 1e-4f); // starts at twelve o'clock …
        EXPECT_LT (points[0].y, c.y);
        EXPECT_GT (points[128].x, c.x); // … and runs clockwise
        EXPECT_TRUE (path.isEmpty () == false);
    }
}

TEST (CircularWaveform, AReversedSliceReadsTheMirroredBackwardHalf)
{
    // Forward pair k has amplitude k / 1024, backward pair k has (k + 512) / 1024: every
    // point's radius tells which half and which position it was read from.
    const auto ramp = makeOverview ([] (int k) { return (float)k / 1024.0f; },
                                    [] (int k) { return (float)(k + 512) / 1024.0f; });
    // Turns a radius back into its amplitude, for a centre at the origin and a radius of 100: 45
    // gives 0 and 90 gives 1.
    const auto amplitudeAt = [] (juce::Point<float> p) {
        return (radiusOf (p, {0.0f, 0.0f}) / (0.9f * 100.0f)) * 2.0f - 1.0f;
    };

    Slices slices ({0.0, 0.5, 1.0}, {false, true});
    juce::Path path;
    createCircularWaveformPath (true, path, ramp, slices.positionsParam.def, slices.flagsParam.def,
                                false, 0.0f, 0.0f, 100.0f);
    auto points = pointsOf (path);
    ASSERT_EQ (points.size (), 512u);
    // Neighbouring pairs differ by 1/1024, so the tolerance of 1e-3 admits an error of about one
    // pair and no more.
    EXPECT_NEAR (amplitudeAt (points[100]), 100.0f / 1024.0f, 1e-3f); // forward, k = 100
    // i = 300 in the reversed slice 0.5 … 1: q = p - 0.5 + 0 → k = 44 of the backward half.
    EXPECT_NEAR (amplitudeAt (points[300]), (44.0f + 512.0f) / 1024.0f, 1e-3f);

    // Reversing the whole loop as well reads the forward half again for that slice.
    juce::Path whole;
    createCircularWaveformPath (true, whole, ramp, slices.positionsParam.def, slices.flagsParam.def,
                                true, 0.0f, 0.0f, 100.0f);
    points = pointsOf (whole);
    EXPECT_NEAR (amplitudeAt (points[300]), 44.0f / 1024.0f, 1e-3f);
    // The slice that is not reversed itself now comes from the backward half, at its own index
    // 100.
    EXPECT_NEAR (amplitudeAt (points[100]), (100.0f + 512.0f) / 1024.0f, 1e-3f);
}

// Fewer than two positions, or no flags, leave no slice to draw, and the whole loop is drawn
// forward, even with a flag set to true. Otherwise there are as many slices as the shorter list
// allows and the outline stops after the last: {0, 0.5} covers 0.5 × 512 = 256 points, and one
// flag with the first slice ending at 0.25 covers 128.
TEST (CircularWaveform, IncompleteSliceListsDrawOneForwardLoopOrStopAtTheShorterList)
{
    const auto ramp = makeOverview ([] (int k) { return (float)k / 1024.0f; },
                                    [] (int k) { return (float)(k + 512) / 1024.0f; });
    struct Case
    {
        const char* name;
        std::vector<double> positions;
        std::vector<bool> flags;
        size_t expectedPoints;
    };
    const Case cases[] = {
        {"one snap time", {0.0}, {true}, 512},
        {"no flags", {0.0, 0.5, 1.0}, {}, 512},
        {"no positions", {}, {true, true}, 512},
        {"more flags than slices", {0.0, 0.5}, {false, true, true}, 256},
        {"more positions than flags", {0.0, 0.25, 0.5, 1.0}, {false}, 128},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Slices slices (c.positions, c.flags);
        juce::Path path;
        createCircularWaveformPath (true, path, ramp, slices.positionsParam.def,
                                    slices.flagsParam.def, false, 0.0f, 0.0f, 100.0f);
        const auto points = pointsOf (path);
        ASSERT_EQ (points.size (), c.expectedPoints);
        // A whole forward loop reads the forward half at its own position.
        if (c.expectedPoints == 512)
        {
            EXPECT_NEAR (points[400].getDistanceFrom ({}) / 90.0f * 2.0f - 1.0f, 400.0f / 1024.0f,
                         1e-3f);
        }
    }

    juce::Path none;
    // The copy lacks a single pair, two values of 2048, and that is enough for nothing to be
    // drawn.
    auto shortOverview = ramp;
    shortOverview.removeRange (0, 2);
    createCircularWaveformPath (true, none, shortOverview, nullptr, nullptr, false, 0, 0, 100);
    EXPECT_TRUE (none.isEmpty ());
}
