/*
 * Checks the loop sound editors at two levels: plain functions that format values and build the
 * filter sketch run without an editor, while the fixture tests drive a live one. There, loops are
 * selected first, an editor is fetched and painted so that its pad has a layout, and mouse points
 * are computed from that layout. A drag then travels through the editor into the selected loops'
 * parameters, and the results are read back from those parameters, the logged host events and
 * painted pixels. Changes made directly on a parameter need the message loop pumped before the
 * editor's boxes or painting are compared.
 */
#include "plugin/HostParameterTable.h"
#include "tests/ui/editor/HostedWavelensFixture.h"
#include "ui/editor/LoopSoundXyEditors.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace sonivo::test;

namespace
{
// Tables compare whole strings, so rounding, sign and unit are all pinned. Slope reading, the
// opposite direction from text to number, is tested at the end.
TEST (LoopSoundTexts, ValuesReadAsTheEditorsShowThem)
{
    // Number formatting or parsing that goes through the C library follows the process locale;
    // with a decimal comma, "1.50 kHz" could come out differently. A null return means the locale
    // was refused.
    ASSERT_NE (std::setlocale (LC_NUMERIC, "C"), nullptr);
    using Format = juce::String (*) (float);
    // A plain function pointer lets one table hold static formatters from three editor classes.
    struct Case
    {
        Format format;
        float value;
        const char* text;
    };
    // Several rows sit on edges. 1000.9 still reads "1000 Hz", so the fraction is cut and not
    // rounded, and 1001 is the first row in kHz. Gains are factors: 20 * log10 (0.5) gives -6.02
    // dB. 0.0005 would be about -66 dB but already reads "-inf dB", as zero does, which keeps the
    // logarithm of zero out of the text.
    const Case cases[] = {
        {XyModeEditorPitchFormant::formantText, 1.0f, "100%"},
        {XyModeEditorPitchFormant::formantText, 0.506f, "51%"},
        {XyModeEditorPitchFormant::pitchText, 3.0f, "+3"},
        {XyModeEditorPitchFormant::pitchText, 0.0f, "0"},
        {XyModeEditorPitchFormant::pitchText, -2.0f, "-2"},
        {XyModeEditorVolumePan::balanceText, -0.35f, "L35%"},
        {XyModeEditorVolumePan::balanceText, 0.0f, "0%"},
        {XyModeEditorVolumePan::balanceText, 1.0f, "R100%"},
        {XyModeEditorVolumePan::gainText, 1.0f, "+0.00 dB"},
        {XyModeEditorVolumePan::gainText, 0.5f, "-6.02 dB"},
        {XyModeEditorVolumePan::gainText, 2.0f, "+6.02 dB"},
        {XyModeEditorVolumePan::gainText, 0.0005f, "-inf dB"},
        {XyModeEditorVolumePan::gainText, 0.0f, "-inf dB"},
        {XyModeEditorCutoffResonance::cutoffText, 1000.0f, "1000 Hz"},
        {XyModeEditorCutoffResonance::cutoffText, 1000.9f, "1000 Hz"},
        {XyModeEditorCutoffResonance::cutoffText, 1001.0f, "1.00 kHz"},
        {XyModeEditorCutoffResonance::cutoffText, 1500.0f, "1.50 kHz"},
        {XyModeEditorCutoffResonance::cutoffText, 20.0f, "20 Hz"},
        {XyModeEditorCutoffResonance::resonanceText, 0.707f, "Q 0.71"},
        {XyModeEditorCutoffResonance::resonanceText, 3.0f, "Q 3.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.text) << c.value;

    struct Slope
    {
        const char* text;
        float value;
    };
    // The unit's case does not matter, and text without a number gives 0, which the sketch test
    // below expects to draw as a level line.
    const Slope slopes[] = {{"12dB", 12.0f}, {"24dB", 24.0f}, {"72DB", 72.0f}, {"0dB", 0.0f}, {"", 0.0f}, {"dB", 0.0f}};
    for (const auto& s : slopes)
        EXPECT_EQ (XyModeEditorCutoffResonance::slopeOf (s.text), s.value) << s.text;
}

/** The square-root mapping the filter editor uses, over 20 Hz to 20 kHz. */
float sketchPlace (float f) { return std::sqrt ((f - 20.0f) / (20000.0f - 20.0f)); }

// One NaN or infinity among the four numbers is enough to make this false.
bool finite (const juce::Rectangle<float>& r)
{
    return std::isfinite (r.getX ()) && std::isfinite (r.getY ()) && std::isfinite (r.getWidth ())
        && std::isfinite (r.getHeight ());
}

// Works in a unit square whose y grows downwards: 0 is the top, 0.5 the level line and 1 the
// bottom. Frequencies reach x through sketchPlace, so 1000 Hz lies at sqrt (980 / 19980), about
// 0.22. Shapes are judged by the bounds of the paths, not point by point.
TEST (LoopSoundFilterSketch, EachTypeDrawsItsShapeInsideThePad)
{
    enum Shape
    {
        flat,      // the level line with the area under it
        noPeak,    // from the level line down to the bottom, nothing above the line
        peak,      // rises above the level line
        dip,       // from the level line down to the bottom (band and notch)
        nothing,   // neither curve nor fill
    };
    struct Case
    {
        const char* type;
        float frequency, q, slope, maximumSlope;
        Shape shape;
    };
    // Beyond the plain shapes, the rows cover cutoffs close to both ends of the range, slopes of
    // zero or less, a maximum slope of zero, which must not lead to a division by zero, and an
    // unknown type.
    const Case cases[] = {
        {"Off", 1000.0f, 1.0f, 24.0f, 72.0f, flat},
        {"off", 1000.0f, 3.0f, 24.0f, 72.0f, flat},
        {"Low", 1000.0f, 1.0f, 24.0f, 72.0f, noPeak},  // resonance 1: no peak above the line
        {"LOW", 1000.0f, 1.0f, 12.0f, 72.0f, noPeak},  // the type is read ignoring case
        {"High", 1000.0f, 1.0f, 72.0f, 72.0f, noPeak},
        {"Low", 1000.0f, 3.0f, 24.0f, 72.0f, peak},
        {"High", 5000.0f, 3.0f, 48.0f, 72.0f, peak},
        {"Low", 19000.0f, 1.0f, 12.0f, 72.0f, noPeak}, // points past 20 kHz are clamped
        {"High", 25.0f, 1.0f, 12.0f, 72.0f, noPeak},   // and below 20 Hz too
        {"Band", 1000.0f, 0.5f, 24.0f, 72.0f, dip},
        {"Notch", 1000.0f, 2.0f, 24.0f, 72.0f, dip},
        {"Low", 1000.0f, 1.0f, 0.0f, 72.0f, flat},     // a slope reading 0: the level line
        {"Band", 1000.0f, 1.0f, -12.0f, 72.0f, flat},
        {"Notch", 1000.0f, 1.0f, 24.0f, 0.0f, flat},
        {"Shelf", 1000.0f, 1.0f, 24.0f, 72.0f, nothing},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + juce::String (c.frequency) + " q " + juce::String (c.q) + " slope "
                      + juce::String (c.slope) + "/" + juce::String (c.maximumSlope));
        // Fresh paths for every row: the emptiness checks below would fail if a curve from an
        // earlier row were still in them.
        juce::Path curve, fill;
        // Passing sketchPlace in keeps the test independent of an editor and its axis objects.
        XyModeEditorCutoffResonance::buildResponse (curve, fill, c.type, c.frequency, 20.0f, 20000.0f, c.q, c.slope,
                                                    c.maximumSlope, sketchPlace);
        // An unknown type must leave both paths untouched. The loop moves on here because the
        // common checks, such as a fill that reaches the bottom, make no sense for an empty path.
        if (c.shape == nothing)
        {
            EXPECT_TRUE (curve.isEmpty ());
            EXPECT_TRUE (fill.isEmpty ());
            continue;
        }
        const auto bounds = curve.getBounds ();
        const auto fillBounds = fill.getBounds ();
        // A point below 20 Hz that was not clamped would put a negative number under sketchPlace's
        // square root and yield NaN, so finiteness is settled before positions are compared.
        ASSERT_TRUE (finite (bounds));
        ASSERT_TRUE (finite (fillBounds));
        EXPECT_GE (bounds.getX (), -1.0e-4f);
        // A point above 20 kHz maps to more than 1, so missing clamping at the upper end shows up
        // here. The small margin is for float rounding.
        EXPECT_LE (bounds.getRight (), 1.0f + 1.0e-4f);
        // Whatever the shape, the fill is closed along the bottom edge of the pad.
        EXPECT_NEAR (fillBounds.getBottom (), 1.0f, 1.0e-4f);
        switch (c.shape)
        {
            case flat:
                // Compared exactly: the curve is a horizontal line with zero height, and the fill
                // is the lower half of the square.
                EXPECT_EQ (bounds, juce::Rectangle<float> (0.0f, 0.5f, 1.0f, 0.0f));
                EXPECT_EQ (fillBounds, juce::Rectangle<float> (0.0f, 0.5f, 1.0f, 0.5f));
                break;
            case noPeak:
            case dip:
                // Smaller y is higher, so a top at 0.5 proves that nothing rises above the level
                // line. These bounds are the same for a one-sided fall and for a dip, so the two
                // shapes share the check.
                EXPECT_NEAR (bounds.getY (), 0.5f, 1.0e-3f);
                EXPECT_NEAR (bounds.getBottom (), 1.0f, 1.0e-4f);
                break;
            case peak:
                // The limit is 0.49 and not 0.5 so that rounding on the level line cannot pass for
                // a peak.
                EXPECT_LT (bounds.getY (), 0.49f);
                EXPECT_NEAR (bounds.getBottom (), 1.0f, 1.0e-4f);
                break;
            // Handled before the switch; listed so that all enumerators appear.
            case nothing:
                break;
        }
    }
}

/** The main view on the desktop with the loops' host parameters registered with a processor
    whose gestures are logged; the editor's XY editors are reached by class. */
class SoundEditors : public HostedWavelensFixture
{
protected:
    // Returns the first editor of the requested class, already painted, so callers can use
    // getPadBounds () straight away. The function has to return a reference, so after recording
    // the failure it throws to end the test.
    template <class Editor>
    Editor& xy ()
    {
        for (auto* e : editor->xyEditors)
            if (auto* found = dynamic_cast<Editor*> (e))
            {
                paintXy (*found);
                return *found;
            }
        ADD_FAILURE () << "no such editor";
        throw std::runtime_error ("no such editor");
    }

    /** Paints the editor alone into a transparent image (lays out its pad). */
    static juce::Image paintXy (XyModeEditor& e)
    {
        // An image needs at least one pixel each way, hence the lower limit of 1. It starts out
        // cleared, so a pixel read later holds nothing but what this editor painted.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, e.getWidth ()), juce::jmax (1, e.getHeight ()), true);
        juce::Graphics g (image);
        e.paint (g);
        return image;
    }

    // Turns a normalised position into editor coordinates, with ny counted upwards from the bottom
    // edge. On a pad 200 high whose bottom is at 210, ny 0.75 gives y = 210 - 150 = 60.
    juce::Point<float> padPoint (XyModeEditor& e, float nx, float ny)
    {
        const auto pad = e.getPadBounds ();
        return {pad.getX () + nx * pad.getWidth (), pad.getBottom () - ny * pad.getHeight ()};
    }
};

TEST_F (SoundEditors, VolumeAndPanReachEverySelectedLoopInOneHostGesture)
{
    // The second argument is the edited loop, the one whose parameters the editor shows; the first
    // lists all loops that a gesture writes.
    selectLoops ({2, 5, 7}, 5);
    auto& e = xy<XyModeEditorVolumePan> ();
    ASSERT_FALSE (e.getPadBounds ().isEmpty ());
    const auto& bx = e.getXAxis ();
    const auto& gy = e.getYAxis ();
    // Host events are checked for the edited loop's parameters, while loops 2 and 7 are checked by
    // value. A negative index would mean the parameter is not in the host table.
    const int gainIndex = hostIndexOf (5, "gain.xyMode");
    const int balanceIndex = hostIndexOf (5, "balance.xyMode");
    ASSERT_GE (gainIndex, 0);
    ASSERT_GE (balanceIndex, 0);

    struct Case
    {
        float nx, ny;  // where the drag ends on the pad
        float balance; // normalised balance written
    };
    // 0.475 is 0.025 from the middle and snaps; 0.6 is 0.1 away and stays. Gain has no snap: the
    // third row ends at 0.5 as an ordinary position.
    const Case cases[] = {
        {0.52f, 0.75f, 0.5f},  // within 0.03 of the middle: exactly the middle
        {0.475f, 0.25f, 0.5f},
        {0.6f, 0.5f, 0.6f},    // outside the snap
        {0.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.nx) + "," + juce::String (c.ny));
        // Leaves the log with the events of this drag alone, so the exact sequences below can be
        // compared.
        hostLog.events.clear ();
        // The start differs from every end point on both axes, so each drag has a change to report
        // for both parameters.
        editorDrag (e, padPoint (e, 0.3f, 0.3f), {padPoint (e, c.nx, c.ny)});
        const double balance = bx.minimum + c.balance * (bx.maximum - bx.minimum);
        const double gain = gy.minimum + c.ny * (gy.maximum - gy.minimum);
        for (int loop : {2, 5, 7})
        {
            // Pad drags map whole pixels: off the snap a value may lie one pixel away.
            const double pixel = 1.0 / e.getPadBounds ().getWidth ();
            // The snapped middle must be hit almost exactly, which a position merely near it would
            // miss.
            EXPECT_NEAR (number (loop, "balance.xyMode"), balance,
                         c.balance == 0.5f ? 1.0e-9 : pixel * (bx.maximum - bx.minimum)) << loop;
            EXPECT_NEAR (number (loop, "gain.xyMode"), gain, pixel * (gy.maximum - gy.minimum)) << loop;
        }
        EXPECT_EQ (heard (gainIndex), juce::StringArray ({"begin", "value", "end"}));
        EXPECT_EQ (heard (balanceIndex), juce::StringArray ({"begin", "value", "end"}));
    }
    // The last drag ended at the top of the pad, the gain axis maximum, so equal values here would
    // mean that loop 3 had been written too.
    EXPECT_NE (number (3, "gain.xyMode"), number (5, "gain.xyMode")); // unselected loops keep theirs
}

// Drives the fine slider beside the pitch pad, including positions beyond its ends, and follows
// the "adjusting" flag that a release sets on the selected loops.
TEST_F (SoundEditors, TheFineSliderMapsItsTrackAndEveryReleaseMarksTheLoopsAdjusting)
{
    selectLoops ({2, 5}, 5);
    auto& e = xy<XyModeEditorPitchFormant> ();
    const auto area = e.getFineSliderArea ();
    ASSERT_FALSE (area.isEmpty ());
    auto* fine = e.getFineParameter ();
    ASSERT_NE (fine, nullptr);
    const double lo = fine->getMinimum ()->getAsDouble ();
    const double hi = fine->getMaximum ()->getAsDouble ();
    ASSERT_LT (lo, hi);
    // The slider's travel stops half of m short of each end of its area. With a pad and an area
    // both 200 high and the area's bottom at 210, m is 10 and yAt (0.75) is 210 - 5 - 0.75 * 190 =
    // 62.5.
    const float m = 0.05f * e.getPadBounds ().getHeight ();
    // The y whose normalised position is n.
    const auto yAt = [&] (float n) { return area.getBottom () - m / 2.0f - n * (area.getHeight () - m); };
    // The press must fall inside the slider's area, since that decides whether the gesture is a
    // fine drag; later moves may leave the area.
    const juce::Point<float> press (area.getCentreX (), area.getCentreY ());

    struct Case
    {
        float y;
        double expected;
    };
    const Case cases[] = {
        {area.getY () - 40.0f, hi},          // above the track: maximum
        {area.getBottom () + 40.0f, lo},     // below it: minimum
        {yAt (0.52f), (lo + hi) / 2.0},      // within 0.03 of the middle: the middle
        {yAt (0.475f), (lo + hi) / 2.0},
        {yAt (0.75f), lo + 0.75 * (hi - lo)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        // Cleared before each gesture so that a set flag afterwards can be credited to this
        // release.
        for (int loop : {2, 5})
            param (loop, "adjusting")->getValue ()->setAsBool (false);
        // The three mouse calls are made separately, not through editorDrag, so that the dragging
        // state can be read between press and release.
        e.mouseDown (editorMouseAt (e, press, press));
        EXPECT_TRUE (e.isDraggingFine ());
        e.mouseDrag (editorMouseAt (e, {press.x, c.y}, press, true));
        e.mouseUp (editorMouseAt (e, {press.x, c.y}, press, true));
        EXPECT_FALSE (e.isDraggingFine ());
        for (int loop : {2, 5})
        {
            EXPECT_NEAR (number (loop, "pitchSemitones.fine"), c.expected, 1.0e-5) << loop;
            EXPECT_TRUE (flag (loop, "adjusting")) << loop;
        }
    }

    // A press on the pad is no fine drag, and its release marks the loops too.
    for (int loop : {2, 5})
        param (loop, "adjusting")->getValue ()->setAsBool (false);
    // Compared exactly after the pad drag: even a tiny write to the fine value would show.
    const double fineBefore = number (5, "pitchSemitones.fine");
    editorDrag (e, padPoint (e, 0.2f, 0.2f), {padPoint (e, 0.3f, 0.3f)});
    EXPECT_EQ (number (5, "pitchSemitones.fine"), fineBefore);
    EXPECT_TRUE (flag (2, "adjusting"));
    EXPECT_TRUE (flag (5, "adjusting"));
}

TEST_F (SoundEditors, ThePitchFormantPadSnapsTheFormantAndMovesInWholeSemitones)
{
    selectLoops ({3, 6}, 6);
    auto& e = xy<XyModeEditorPitchFormant> ();
    const auto& fx = e.getXAxis ();
    const auto& py = e.getYAxis ();
    // Needed for the geometric mean below: with a minimum of zero the middle would collapse to
    // zero.
    ASSERT_GT (fx.minimum, 0.0f);
    // The centre of the formant axis is the geometric mean of its ends. A range of 0.5 to 2 would
    // give 1, where the arithmetic mean would be 1.25.
    const double middle = std::sqrt ((double) fx.minimum * (double) fx.maximum);

    struct Case
    {
        float nx, ny;
        bool snapped;
    };
    // The first two rows lie 0.02 from the middle on either side and snap; the others are far
    // enough out to land clearly elsewhere.
    const Case cases[] = {{0.52f, 0.61f, true}, {0.48f, 0.37f, true}, {0.8f, 0.9f, false}, {0.1f, 0.05f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.nx) + "," + juce::String (c.ny));
        editorDrag (e, padPoint (e, 0.5f, 0.5f), {padPoint (e, c.nx, c.ny)});
        for (int loop : {3, 6})
        {
            const double formant = number (loop, "formantFactor.xyMode");
            if (c.snapped)
                EXPECT_NEAR (formant, middle, 1.0e-6) << loop;
            else
                EXPECT_GT (std::abs (formant - middle), 0.05) << loop;
            const double pitch = number (loop, "pitchSemitones.xyMode");
            // Equal to its own rounding means a whole number of semitones, wherever the pixel
            // fell.
            EXPECT_EQ (pitch, std::round (pitch)) << loop;
            EXPECT_GE (pitch, py.minimum);
            EXPECT_LE (pitch, py.maximum);
        }
    }
    // The snap is useful because its target is a factor of 1, the formant left at 100%.
    EXPECT_NEAR (middle, 1.0, 1.0e-6);
    // The drags covered different pitches: the Y axis moved.
    EXPECT_NE (number (6, "pitchSemitones.xyMode"), 0.0);
}

TEST_F (SoundEditors, ThePitchMarkerDarkensWhileTheLoopAdjustsOrRenders)
{
    selectLoops ({4}, 4);
    auto& e = xy<XyModeEditorPitchFormant> ();
    struct Case
    {
        bool adjusting, rendering;
        juce::uint32 colour;
    };
    // Either flag darkens the marker, and both together darken it no further.
    const Case cases[] = {
        {false, false, 0xffff5c00},
        {true, false, 0xffb64100},
        {false, true, 0xffb64100},
        {true, true, 0xffb64100},
    };
    for (const auto& c : cases)
    {
        // The colour is read right after the flags are set, without pumping messages, so it has to
        // be worked out from the current values on request.
        param (4, "adjusting")->getValue ()->setAsBool (c.adjusting);
        param (4, "rendering")->getValue ()->setAsBool (c.rendering);
        EXPECT_EQ (e.getMarkerColour ().getARGB (), c.colour) << c.adjusting << c.rendering;
    }
    // Both flags are cleared first, so the dark colour at the end must come from the drag itself.
    param (4, "rendering")->getValue ()->setAsBool (false);
    param (4, "adjusting")->getValue ()->setAsBool (false);
    // A release on the pad sets the flag, so the marker shows the render it started.
    editorDrag (e, padPoint (e, 0.5f, 0.5f), {padPoint (e, 0.7f, 0.5f)});
    EXPECT_EQ (e.getMarkerColour ().getARGB (), 0xffb64100u);
}

TEST_F (SoundEditors, AFilterThatIsOffIgnoresThePadAndLiesDimmed)
{
    selectLoops ({2, 5}, 5);
    auto& e = xy<XyModeEditorCutoffResonance> ();
    const int cutoffIndex = hostIndexOf (5, "filterFrequency.xyMode");
    ASSERT_GE (cutoffIndex, 0);
    const auto pad = e.getPadBounds ();
    // Above the level line, right of the marker's column: only the pad's own drawing lands here.
    const auto probeAbove = [&] (const juce::Image& image)
    { return image.getPixelAt ((int) (pad.getX () + 0.05f * pad.getWidth ()), (int) (pad.getY () + 0.2f * pad.getHeight ())); };
    // Below the level line, where a low-pass fill lies. With the square-root mapping from 20 Hz to
    // 20 kHz, column 0.05 stands for 20 + 0.0025 * 19980, about 70 Hz, far under the 5000 Hz
    // cutoff, so the curve is still level there.
    const auto probeUnder = [&] (const juce::Image& image)
    { return image.getPixelAt ((int) (pad.getX () + 0.05f * pad.getWidth ()), (int) (pad.getY () + 0.8f * pad.getHeight ())); };
    const auto probeLine = [&] (const juce::Image& image)
    { return image.getPixelAt ((int) (pad.getX () + 0.03f * pad.getWidth ()), (int) (pad.getCentreY ())); };

    param (5, "filterType")->getValue ()->setFromString ("Off");
    param (5, "filterFrequency.xyMode")->getValue ()->setAsDouble (5000.0);
    param (5, "filterQ.xyMode")->getValue ()->setAsDouble (1.0);
    // Lets the editor take up the new type before its state is read.
    pumpMessagesFor (20);
    ASSERT_TRUE (e.isOff ());
    // Read back instead of reusing the literals, so the exact comparisons hold even if the
    // parameter stores a slightly different value.
    const double cutoff = number (5, "filterFrequency.xyMode");
    const double q = number (5, "filterQ.xyMode");
    hostLog.events.clear ();
    editorDrag (e, padPoint (e, 0.5f, 0.5f), {padPoint (e, 0.1f, 0.9f), padPoint (e, 0.9f, 0.1f)});
    EXPECT_EQ (number (5, "filterFrequency.xyMode"), cutoff);
    EXPECT_EQ (number (5, "filterQ.xyMode"), q);
    // Not even a begin may reach the host: a gesture without a change would still be visible
    // there.
    EXPECT_TRUE (heard (cutoffIndex).isEmpty ());
    auto image = paintXy (e);
    // Half-transparent black over the cleared image: the dimming veil and nothing else.
    EXPECT_EQ (probeAbove (image).getARGB (), 0x80000000u);

    // "Low": the curve, its fill and a pad that edits.
    param (5, "filterType")->getValue ()->setFromString ("Low");
    pumpMessagesFor (20);
    ASSERT_FALSE (e.isOff ());
    image = paintXy (e);
    // Fully transparent above the line shows that the veil is gone and that the fill stays below
    // the curve.
    EXPECT_EQ (probeAbove (image).getAlpha (), 0);
    // A translucent fill reads back through premultiplied pixels: the ink within 2 steps.
    const auto under = probeUnder (image);
    // 0x33 is 51 of 255, a fill at 20 percent opacity in the same ink as the opaque line checked
    // below.
    EXPECT_EQ (under.getAlpha (), 0x33);
    EXPECT_NEAR (under.getRed (), 0xb9, 2);
    EXPECT_NEAR (under.getGreen (), 0xb9, 2);
    EXPECT_NEAR (under.getBlue (), 0xa4, 2);
    EXPECT_EQ (probeLine (image).getARGB (), 0xffb9b9a4u);
    hostLog.events.clear ();
    editorDrag (e, padPoint (e, 0.5f, 0.5f), {padPoint (e, 0.1f, 0.9f)});
    EXPECT_NE (number (5, "filterFrequency.xyMode"), cutoff);
    EXPECT_NE (number (5, "filterQ.xyMode"), q);
    // Loop 2's cutoff was not set directly in this test, so an equal value shows that the drag
    // wrote both loops.
    EXPECT_EQ (number (2, "filterFrequency.xyMode"), number (5, "filterFrequency.xyMode"));
    EXPECT_EQ (heard (cutoffIndex), juce::StringArray ({"begin", "value", "end"}));
}

TEST_F (SoundEditors, TheTypeAndSlopeBoxesWriteEverySelectedLoop)
{
    selectLoops ({2, 5, 7}, 5);
    auto& e = xy<XyModeEditorCutoffResonance> ();
    auto& type = e.getTypeBox ();
    auto& slope = e.getSlopeBox ();
    ASSERT_GT (type.getNumItems (), 4);
    ASSERT_GT (slope.getNumItems (), 2);
    struct Case
    {
        const char* type;
        const char* slope;
    };
    // Neighbouring rows differ in both columns, because choosing the item a combo box already
    // shows sends no notification.
    const Case cases[] = {{"Band", "48dB"}, {"Notch", "12dB"}, {"High", "72dB"}, {"Off", "24dB"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        // Items are found by text, so their order in the box is free. The synchronous notification
        // makes the write happen before the checks that follow.
        for (int i = 0; i < type.getNumItems (); ++i)
            if (type.getItemText (i) == c.type)
                type.setSelectedItemIndex (i, juce::sendNotificationSync);
        for (int i = 0; i < slope.getNumItems (); ++i)
            if (slope.getItemText (i) == c.slope)
                slope.setSelectedItemIndex (i, juce::sendNotificationSync);
        for (int loop : {2, 5, 7})
        {
            EXPECT_EQ (text (loop, "filterType"), c.type) << loop;
            EXPECT_EQ (text (loop, "filterSlope"), c.slope) << loop;
        }
    }

    // The boxes follow the edited loop's parameters when they change elsewhere.
    param (5, "filterType")->getValue ()->setFromString ("Notch");
    param (5, "filterSlope")->getValue ()->setFromString ("60dB");
    // The boxes catch up through the message loop, unlike the parameter writes above, which are
    // immediate.
    pumpMessagesFor (30);
    EXPECT_EQ (type.getText (), "Notch");
    EXPECT_EQ (slope.getText (), "60dB");
    EXPECT_EQ (text (2, "filterType"), "Off"); // a change from elsewhere is no box choice
}

TEST_F (SoundEditors, AClickAnywhereTogglesTheDirectionOfEverySelectedLoop)
{
    selectLoops ({2, 5, 7}, 5);
    auto& e = xy<XyModeEditorReverse> ();
    const int index = hostIndexOf (5, "globalReverse");
    ASSERT_GE (index, 0);
    const auto pad = e.getPadBounds ();
    const float s = pad.getWidth (), o = pad.getX ();
    // Taking the rectangles from the editor's own static functions keeps the click points and
    // pixel probes in step with its layout.
    const auto lower = XyModeEditorReverse::lowerButton (s, o);
    const auto upper = XyModeEditorReverse::upperButton (s, o);
    // A corner of each button's face, clear of its text and arrow.
    const auto face = [] (const juce::Image& image, juce::Rectangle<float> r)
    { return image.getPixelAt ((int) r.getX () + 2, (int) r.getY () + 2).getARGB (); };

    // A known forward state is needed because the clicks toggle, so the expected results depend on
    // where they start.
    for (int loop : {2, 5, 7})
        param (loop, "globalReverse")->getValue ()->setAsBool (false);
    pumpMessagesFor (20);

    struct Case
    {
        juce::Point<float> at;
        bool reversed;
    };
    // Rows build on each other: the direction alternates from one click to the next, so they
    // cannot be reordered freely.
    const Case cases[] = {
        {{pad.getX () + 3.0f, pad.getY () + 3.0f}, true},     // a pad corner, off the buttons
        {upper.getCentre (), false},
        {lower.getCentre (), true},
        {{pad.getRight () - 3.0f, pad.getBottom () - 3.0f}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString ());
        hostLog.events.clear ();
        editorDrag (e, c.at, {c.at + juce::Point<float> (30.0f, 30.0f)}); // a drag adds nothing
        for (int loop : {2, 5, 7})
            EXPECT_EQ (flag (loop, "globalReverse"), c.reversed) << loop;
        // Loop 3 is not selected and must stay forward through all the clicks.
        EXPECT_FALSE (flag (3, "globalReverse"));
        EXPECT_EQ (heard (index), juce::StringArray ({"begin", "value", "end"}));
        const auto image = paintXy (e);
        // The lighter face marks the active direction: the lower button when reversed, the upper
        // one when forward.
        EXPECT_EQ (face (image, lower), c.reversed ? 0xff353838u : 0xff292a2bu);
        EXPECT_EQ (face (image, upper), c.reversed ? 0xff292a2bu : 0xff353838u);
    }

    // A change from elsewhere swaps the highlight as well.
    param (5, "globalReverse")->getValue ()->setAsBool (true);
    pumpMessagesFor (20);
    const auto image = paintXy (e);
    EXPECT_EQ (face (image, lower), 0xff353838u);
    EXPECT_EQ (face (image, upper), 0xff292a2bu);
}
} // namespace

namespace
{
// Moves four settings that are not pad axes away from their defaults on two loops, calls the
// editors' hooks directly and expects the defaults back on both.
TEST_F (SoundEditors, AResetRestoresTheFilterChoicesFineTuningAndModeOnEverySelectedLoop)
{
    selectLoops ({2, 5}, 5);
    auto& pitch = xy<XyModeEditorPitchFormant> ();
    ASSERT_NE (pitch.getFineParameter (), nullptr);
    // Defaults come from the parameters themselves, so the test does not depend on their
    // particular values.
    const double fineDefault = pitch.getFineParameter ()->getDefaultValue ()->getAsDouble ();
    const auto modeDefault = param (5, "durmixProcMode")->getDefaultValue ()->toString ();
    const auto typeDefault = param (5, "filterType")->getDefaultValue ()->toString ();
    const auto slopeDefault = param (5, "filterSlope")->getDefaultValue ()->toString ();
    auto* modes = param (5, "durmixProcMode")->getChoices ();
    ASSERT_GT (modes->size (), 1);
    // Takes the first choice unless that is the default, then the second, so the reset has
    // something to undo. The size check above makes the second item available.
    const auto otherMode = modes->getItem (0)->toString () == modeDefault ? modes->getItem (1)->toString ()
                                                                            : modes->getItem (0)->toString ();
    for (int loop : {2, 5})
    {
        param (loop, "filterType")->getValue ()->setFromString ("Band");
        // Steers clear of the default slope in the same way; a loop already at its default would
        // pass without any reset.
        param (loop, "filterSlope")->getValue ()->setFromString (slopeDefault == "72dB" ? "12dB" : "72dB");
        param (loop, "pitchSemitones.fine")->getValue ()->setAsDouble (fineDefault + 0.25);
        param (loop, "durmixProcMode")->getValue ()->setFromString (otherMode);
    }
    pumpMessagesFor (20);
    // The reset hook each editor runs before a reset restores its axes.
    pitch.valuesChanged ();
    // Each hook covers its own editor's extras, so both have to run before all four settings can
    // be expected back.
    xy<XyModeEditorCutoffResonance> ().valuesChanged ();
    pumpMessagesFor (20);
    for (int loop : {2, 5})
    {
        EXPECT_EQ (text (loop, "filterType"), typeDefault) << loop;
        EXPECT_EQ (text (loop, "filterSlope"), slopeDefault) << loop;
        EXPECT_NEAR (number (loop, "pitchSemitones.fine"), fineDefault, 1.0e-9) << loop;
        EXPECT_EQ (text (loop, "durmixProcMode"), modeDefault) << loop;
    }
}
} // namespace
