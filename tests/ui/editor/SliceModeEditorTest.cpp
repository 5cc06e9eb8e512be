/*
 * Drives the round slice editors with made-up mouse events and checks the values they store, the
 * texts and colours they show and the calls they make on their loop writer. One fixture uses a
 * real engine: it attaches an editor to a parameter path, turns a slice and a radial value into a
 * screen point and reads the stored slices back normalised. A second builds a small parameter tree
 * by hand for the pitch and formant editors. Two further tests check that an editor leaves its
 * listener lists and, by rendering audio, that a slice dragged to zero is silent at its place in
 * the loop.
 */
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/editor/SliceModeEditor.h"
#include "ui/editor/SliceModeEditors.h"

#include <gtest/gtest.h>

#include <cmath>

using sonivo::test::editorMouseAt;
using tvnControllableAPI::Parameter;

namespace
{
/** The base editor with its root binding open to the tests. */
class OpenSliceEditor : public SliceModeEditor
{
public:
    using SliceModeEditor::SliceModeEditor;
    using SliceModeEditor::attachToRoot;
};

/** Slice editors of 400 x 400 (outer radius 166, inner 24, offset 4.15) inside a recording
    writer, attached to a player instance whose edited loop is cut into eight slices. */
class SliceEditor : public sonivo::test::EditorFixture
{
protected:
    ~SliceEditor () override
    {
        // The bindings are undone first, while the editors they refer to still exist; only then
        // are the editors deleted.
        connector->disconnectAll ();
        owned.clear ();
    }

    // Writes the slice count to the path's snapMode, then creates, sizes and attaches the editor,
    // so that the grid and the bounds are there when it binds. The editor belongs to owned, and
    // the reference lasts until the fixture goes. Several editors may be placed in one test: they
    // cover one another, but the tests send events straight to the component they mean.
    template <class Editor>
    Editor& place (const juce::String& path, int slices = 8)
    {
        auto* snapMode = engine->getControllable ()->findParameter (path + ".snapMode");
        snapMode->getValue ()->setAsInt (slices);
        auto* editor = new Editor (path, &writer);
        owned.add (editor);
        writer.setSize (400, 400);
        writer.addAndMakeVisible (editor);
        editor->setBounds (0, 0, 400, 400);
        editor->attachToLoop (*connector, *instance);
        return *editor;
    }

    /** A point at a fraction of the ring (clockwise from twelve o'clock) and a radial value. */
    static juce::Point<float> at (double fraction, double radial)
    {
        // Radial value 0 lies 24 + 4.15 = 28.15 from the centre, 1 lies 170.15 and 0.5 lies 99.15
        // from it. The sine for x and the negative cosine for y put fraction 0.25 at three
        // o'clock.
        const double d = radial * (166.0 - 24.0) + 24.0 + 0.025 * 166.0;
        const double a = fraction * juce::MathConstants<double>::twoPi;
        return {(float) (200.0 + d * std::sin (a)), (float) (200.0 - d * std::cos (a))};
    }
    // Aims at the middle of the slice's sector: slice 2 of 8 is at 2.5 / 8 = 0.3125 of the ring,
    // 112.5 degrees from the top.
    static juce::Point<float> slice (int index, double radial, int n = 8)
    {
        return at ((index + 0.5) / n, radial);
    }

    /** The normalised stored values of the editor's slices. */
    static juce::Array<float> stored (SliceModeEditor& editor)
    {
        juce::Array<float> out;
        for (auto* item : editor.getSlicesParameter ()->getValueList ()->getItems ())
            out.add (editor.normaliseValue (*item));
        return out;
    }
    /** Sets every stored slice to the value that normalises to n. */
    static void fill (SliceModeEditor& editor, float n, double minimum, double maximum)
    {
        // Interpolates linearly, so n comes back from normaliseValue only where the editor's scale
        // is linear too; the tests use this for gain and balance. On a logarithmic scale the
        // handles would stand elsewhere.
        for (auto* item : editor.getSlicesParameter ()->getValueList ()->getItems ())
            item->setAsDouble (minimum + n * (maximum - minimum));
    }
    static double bound (SliceModeEditor& editor, bool upper)
    {
        auto* p = editor.getSlicesParameter ();
        return (upper ? p->getMaximum () : p->getMinimum ())->getAsDouble ();
    }

    // The second point is where the button went down. Drags and releases carry it along, as JUCE's
    // own events do, so one gesture has to pass the same starting point throughout.
    void press (juce::Component& c, juce::Point<float> p) { c.mouseDown (editorMouseAt (c, p, p)); }
    void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
    {
        c.mouseDrag (editorMouseAt (c, to, from, true));
    }
    void release (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
    {
        c.mouseUp (editorMouseAt (c, to, from, true));
    }

    // Declared before the editors because they hold its address: members go in reverse order, so
    // the writer outlasts them.
    sonivo::test::RecordingLoopWriter writer;
    juce::OwnedArray<juce::Component> owned;
};
} // namespace

TEST_F (SliceEditor, ASweepTakesTheShortWayAndFillsTheSkippedSlices)
{
    auto& editor = place<SliceModeEditor> ("editLoop.gain");
    ASSERT_EQ (editor.getNumSlices (), 8);
    const double lo = bound (editor, false), hi = bound (editor, true);
    // Puts the handles at 0.25. The press at 0.2 then falls 0.05 x 142 = 7.1 pixels short of slice
    // 7's handle and starts a sweep instead of moving that handle.
    fill (editor, 0.25f, lo, hi);

    // From slice 7 to slice 1 is two steps clockwise, over slice 0.
    press (editor, slice (7, 0.2));
    drag (editor, slice (7, 0.2), slice (1, 0.8));
    release (editor, slice (7, 0.2), slice (1, 0.8));
    const auto values = stored (editor);
    // Slice 7 has 0.2 from the press and slice 1 has 0.8 from the drag. Slice 0 never saw a mouse
    // event and takes the point halfway along the line, (0.2 + 0.8) / 2 = 0.5; the slices on the
    // long way round keep 0.25.
    const float expected[] = {0.5f, 0.8f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.2f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (values[i], expected[i], 2e-3) << "slice " << i;

    // And back anticlockwise from 1 to 6 over 0 and 7: slices 0, 7, 6 on a line to the end.
    press (editor, slice (1, 0.0));
    drag (editor, slice (1, 0.0), slice (6, 0.9));
    release (editor, slice (1, 0.0), slice (6, 0.9));
    const auto back = stored (editor);
    // Three steps from 0.0 to 0.9 make 0.3 each: slice 0 gets 0.3, slice 7 gets 0.6 and slice 6
    // the full 0.9.
    EXPECT_NEAR (back[0], 0.3f, 2e-3);
    EXPECT_NEAR (back[7], 0.6f, 2e-3);
    EXPECT_NEAR (back[6], 0.9f, 2e-3);
    EXPECT_NEAR (back[2], 0.25f, 2e-3);

    // The release copied the slices and their grid to the selection, in this order.
    EXPECT_EQ (writer.calls.joinIntoString (","), "copy editLoop.gain.slices,copy editLoop.gain.snapTimes,copy editLoop.gain.snapMode,"
                                                  "copy editLoop.gain.slices,copy editLoop.gain.snapTimes,copy editLoop.gain.snapMode");
}

TEST_F (SliceEditor, AHandleDragMovesOneSliceAlongItsRadius)
{
    auto& editor = place<SliceModeEditor> ("editLoop.balance");
    const double lo = bound (editor, false), hi = bound (editor, true);
    fill (editor, 0.5f, lo, hi);

    // On slice 2's handle; then sideways over slice 3 at the outer rim: slice 2 takes the
    // point's projection on its own radius, 45 degrees away (170.15 x cos 45 from the centre).
    const auto handle = slice (2, 0.5);
    press (editor, handle);
    drag (editor, handle, slice (3, 1.0));
    auto values = stored (editor);
    // Slice 3 matters most here: the mouse is over it, yet a handle drag stays with the slice it
    // began on.
    for (int i : {0, 1, 3, 4, 5, 6, 7})
        EXPECT_NEAR (values[i], 0.5f, 1e-4) << "slice " << i;
    // 170.15 x 0.7071 is 120.3 along slice 2's radius; less the 28.15 of radial value 0 that
    // leaves 92.2, and over 142 about 0.65.
    EXPECT_NEAR (values[2], (170.15f * std::sqrt (0.5f) - 24.0f - 4.15f) / 142.0f, 0.01f);
    // At right angles to its radius the projection is the centre: value 0.
    drag (editor, handle, slice (4, 0.7));
    // A projection on the centre is 28.15 pixels below radial value 0, about -0.2 on the scale,
    // and is stopped at 0.
    EXPECT_NEAR (stored (editor)[2], 0.0f, 1e-4);

    // Across the centre the value stops at 0.
    drag (editor, handle, slice (2, 0.8));
    // The handle's point mirrored through the centre lies on the radius of slice 6. The value must
    // neither grow again on that side nor be written to slice 6.
    drag (editor, handle, {400.0f - handle.x, 400.0f - handle.y});
    release (editor, handle, {400.0f - handle.x, 400.0f - handle.y});
    values = stored (editor);
    EXPECT_NEAR (values[2], 0.0f, 1e-4);
    EXPECT_NEAR (values[6], 0.5f, 1e-4);

    // The bubble sits 5 pixels above the point; it goes at the release.
    press (editor, slice (5, 0.3));
    // The press alone sets the slice, so radial value 0.3 is shown before there has been any drag.
    EXPECT_EQ (editor.getValueTextShown (), "30%");
    EXPECT_EQ (editor.getValueBubbleBounds ().getBottom (), editor.getValuePosition ().y - 5);
    EXPECT_EQ (editor.getValuePosition (), slice (5, 0.3).roundToInt ());
    release (editor, slice (5, 0.3), slice (5, 0.3));
    EXPECT_TRUE (editor.getValueTextShown ().isEmpty ());
}

TEST_F (SliceEditor, PressesLandOnlyOnTheRing)
{
    auto& editor = place<SliceModeEditor> ("editLoop.gain");
    // Between r = 24 and 0.44 w = 176 from the centre, both excluded.
    struct Case
    {
        int x, y;
        bool hit;
    };
    // With the centre at 200, x = 224 is exactly 24 away and misses, 225 hits; y = 375 is 175 away
    // and hits, 376 misses. The outer limit of 176 lies beyond the 170.15 of radial value 1, so a
    // handle at the maximum can still be pressed.
    const Case cases[] = {
        {200, 200, false}, {224, 200, false}, {225, 200, true}, {200, 375, true},
        {200, 376, false}, {200, 25, true},   {200, 24, false}, {200, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (editor.hitTest (c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F (SliceEditor, TheReverseEditorShowsAndSetsDirections)
{
    auto& editor = place<SliceModeEditorReverse> ("editLoop.reverse");
    ASSERT_EQ (editor.getNumSlices (), 8);
    // Forward slices reach half the span.
    EXPECT_FLOAT_EQ (stored (editor)[3], 0.5f);

    struct Case
    {
        double radial;
        bool reversed;
        float shown;
    };
    // The switch point is 0.75, halfway between the 0.5 shown for forward and the 1.0 for reverse:
    // 0.74 gives forward, 0.76 reverse. The rows act on the same slice in turn and alternate, so a
    // press without effect would fail its row.
    const Case cases[] = {{0.9, true, 1.0f}, {0.74, false, 0.5f}, {0.76, true, 1.0f}, {0.1, false, 0.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.radial);
        press (editor, slice (3, c.radial));
        release (editor, slice (3, c.radial), slice (3, c.radial));
        auto item = editor.getSlicesParameter ()->getValueList ()->getItem (3);
        EXPECT_EQ (item->getAsBool (), c.reversed);
        EXPECT_FLOAT_EQ (stored (editor)[3], c.shown);
        EXPECT_EQ (editor.getValueText (*item), c.reversed ? "reverse" : "forward");
    }
}

TEST_F (SliceEditor, ValueTextsAndCentreSnapsFollowEachKindOfValue)
{
    auto& gain = place<SliceModeEditor> ("editLoop.gain");
    auto& resampling = place<SliceModeEditorResampling> ("editLoop.resamplingRatio");
    auto& cutoff = place<SliceModeEditorCutoff> ("editLoop.filterFrequency");
    auto& resonance = place<SliceModeEditorResonance> ("editLoop.filterQ");

    struct Case
    {
        SliceModeEditor* editor;
        double value;
        const char* text;
    };
    // Gain is shown as a share of its span, so the middle of its bounds reads 50% whatever they
    // are. The other three editors show the value itself as a factor.
    const double gainMiddle = (bound (gain, false) + bound (gain, true)) / 2.0;
    const Case cases[] = {
        {&gain, gainMiddle, "50%"},  {&resampling, 1.5, "1.50x"}, {&cutoff, 1.0, "1.00x"},     {&resonance, 2.5, "2.50x"},
    };
    for (const auto& c : cases)
    {
        auto item = c.editor->getSlicesParameter ()->getValueList ()->getItem (0);
        item->setAsDouble (c.value);
        EXPECT_EQ (c.editor->getValueText (*item), c.text) << c.editor->getPath ();
    }

    // Within 0.01 of the scale's middle, cutoff and resonance land on its geometric centre.
    for (SliceModeEditor* editor : {(SliceModeEditor*) &cutoff, (SliceModeEditor*) &resonance})
    {
        SCOPED_TRACE (editor->getPath ());
        // The geometric centre is the middle of a logarithmic scale; bounds of 0.5 and 2, say,
        // would give 1. The press at 0.507 is 0.007 off the middle and so within reach of the
        // snap.
        const double centre = std::sqrt (bound (*editor, false) * bound (*editor, true));
        press (*editor, slice (4, 0.507));
        release (*editor, slice (4, 0.507), slice (4, 0.507));
        const double value = editor->getSlicesParameter ()->getValueList ()->getItem (4)->getAsDouble ();
        // The tolerance is far finer than the offset of the press, so only a value that was
        // snapped can pass.
        EXPECT_NEAR (value, centre, 1e-9);
    }
}


namespace
{
/** The pitch and formant slices of an edited loop, with its adjusting, rendering and global
    reverse flags, as stand-ins: eight slices each. */
class PitchFormantSlices : public ::testing::Test
{
protected:
    PitchFormantSlices ()
    {
        using namespace tvnControllableLib;
        // Gives the parameter its full dotted path as its name, so that an editor's lookup by path
        // from this root finds it.
        auto add = [this] (tvnControllableAPI::ParameterType& type, const juce::String& name)
        {
            auto* p = type.createParameter (name);
            root->addParameter (p, false);
            return p;
        };
        auto* pitch = add (*ParameterTypeFloat::instance, "editLoop.pitchSemitones.slices");
        pitch->getMinimum ()->setAsDouble (-12.0);
        pitch->getMaximum ()->setAsDouble (12.0);
        // One choice for each whole semitone from -12 to 12, 25 in all; the pitch editor keeps to
        // these when it writes.
        for (int c = -12; c <= 12; ++c)
            pitch->getChoices ()->addDouble (c);
        auto* formant = add (*ParameterTypeFloat::instance, "editLoop.formantFactor.slices");
        formant->getMinimum ()->setAsDouble (0.5);
        formant->getMaximum ()->setAsDouble (2.0);
        // Neutral starting values, 0 semitones and a factor of 1, so that a changed slice stands
        // out. The eight entries make the eight slices.
        for (int i = 0; i < 8; ++i)
        {
            pitch->getValueList ()->addDouble (0.0);
            formant->getValueList ()->addDouble (1.0);
        }
        for (auto name : {"pitchSemitones", "formantFactor"})
        {
            add (*ParameterTypeFloat::instance, "editLoop." + juce::String (name) + ".snapTimes");
            add (*ParameterTypeInt::instance, "editLoop." + juce::String (name) + ".snapMode");
        }
        adjusting = add (*ParameterTypeBool::instance, "editLoop.adjusting");
        rendering = add (*ParameterTypeBool::instance, "editLoop.rendering");
        globalReverse = add (*ParameterTypeBool::instance, "editLoop.globalReverse");

        writer.setSize (400, 400);
        for (auto* editor : {(SliceModeEditor*) &pitchEditor, (SliceModeEditor*) &formantEditor})
        {
            writer.addAndMakeVisible (editor);
            editor->setBounds (0, 0, 400, 400);
        }
        // Attached last, when the slices, grids and flags that the editors look for are in the
        // tree.
        pitchEditor.attach (*connector, *root);
        formantEditor.attach (*connector, *root);
    }
    // The editors are declared after the connector and would go first, so the bindings are undone
    // here while both still exist.
    ~PitchFormantSlices () override { connector->disconnectAll (); }

    // Lets the fixture bind an editor to a bare parameter tree, where attachToLoop would ask for a
    // player instance.
    template <class Base>
    struct Open : Base
    {
        Open (const juce::String& path, LoopParameterWriter* owner) : Base (path, owner) {}
        void attach (tvnControllableToolbox::ControllableComponentConnector& c, tvnControllableAPI::Controllable& r)
        {
            Base::attachToRoot (c, r);
        }
    };

    void click (SliceModeEditor& editor, juce::Point<float> p)
    {
        editor.mouseDown (editorMouseAt (editor, p, p));
        editor.mouseUp (editorMouseAt (editor, p, p));
    }
    static juce::Point<float> slice (int index, double radial)
    {
        // The same geometry as in the other fixture: 28.15 from the centre for radial value 0,
        // 170.15 for 1.
        const double d = radial * 142.0 + 24.0 + 4.15;
        const double a = (index + 0.5) / 8.0 * juce::MathConstants<double>::twoPi;
        return {(float) (200.0 + d * std::sin (a)), (float) (200.0 - d * std::cos (a))};
    }
    // Returns the raw value, in semitones or as a factor, and not the normalised one that the
    // other fixture's function of this name gives.
    double stored (SliceModeEditor& editor, int index)
    {
        return editor.getSlicesParameter ()->getValueList ()->getItem (index)->getAsDouble ();
    }

    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root{new tvnControllableLib::BasicControllable ()};
    tvnControllableToolbox::ControllableComponentConnector::Ptr connector{new tvnControllableToolbox::ControllableComponentConnector ()};
    Parameter *adjusting = nullptr, *rendering = nullptr, *globalReverse = nullptr;
    // The editors below take the writer's address, so it has to be declared before them and
    // outlive them.
    sonivo::test::RecordingLoopWriter writer;
    Open<SliceModeEditorPitch> pitchEditor{"editLoop.pitchSemitones", &writer};
    Open<SliceModeEditorFormant> formantEditor{"editLoop.formantFactor", &writer};
};
} // namespace

TEST_F (PitchFormantSlices, TextsChoicesAndScalesOfPitchAndFormant)
{
    struct Case
    {
        SliceModeEditor* editor;
        double value;
        const char* text;
    };
    // The formant percentage is the place on a logarithmic scale from 0.5 to 2: factor 1 is log 2
    // / log 4, or 50%. Pitch is shown in signed semitones, with a plus for zero too.
    const Case cases[] = {
        {&pitchEditor, 3.0, "+3"}, {&pitchEditor, -5.0, "-5"}, {&pitchEditor, 0.0, "+0"},
        {&formantEditor, 1.0, "50%"}, {&formantEditor, 2.0, "100%"},
    };
    for (const auto& c : cases)
    {
        auto item = c.editor->getSlicesParameter ()->getValueList ()->getItem (0);
        item->setAsDouble (c.value);
        EXPECT_EQ (c.editor->getValueText (*item), c.text) << c.editor->getPath () << " " << c.value;
    }

    // The pitch editor writes only whole semitones of its choices; the formant scale is
    // logarithmic and does not snap to its centre.
    click (pitchEditor, slice (6, 0.63));
    const double written = stored (pitchEditor, 6);
    EXPECT_EQ (written, std::round (written));
    // The point stands for -12 + 0.63 x 24 = 3.12 semitones, so the choice written has to be the
    // nearest one, 3.
    EXPECT_NEAR (written, -12.0 + 0.63 * 24.0, 0.5 + 1e-9);
    // At its starting value of 1 the handle stood at the middle, one pixel from the coming press,
    // which would have grabbed it. At 2.0 it is at the outer end.
    formantEditor.getSlicesParameter ()->getValueList ()->getItem (4)->setAsDouble (2.0); // handle away
    click (formantEditor, slice (4, 0.507));
    // 0.5 x 4^0.507 is about 1.0098, near the centre of 1 but clearly not on it. Cutoff and
    // resonance would have snapped at the same radial value.
    EXPECT_NEAR (stored (formantEditor, 4), 0.5 * std::pow (4.0, 0.507), 2e-3);
    EXPECT_GT (std::abs (stored (formantEditor, 4) - 1.0), 1e-4);
}

TEST_F (PitchFormantSlices, TheyMirrorWithGlobalReverseDarkenWhileBusyAndMarkTheLoopAdjusting)
{
    const juce::Colour bright (0xffff5c00u), dark (0xffb64100u);
    struct Case
    {
        bool adjustingOn, renderingOn;
        juce::Colour colour;
    };
    // Either flag alone is enough to darken the handles. Both are written for each row, so nothing
    // is carried over from the row before.
    const Case cases[] = {{false, false, bright}, {true, false, dark}, {false, true, dark}};
    for (const auto& c : cases)
    {
        adjusting->getValue ()->setAsBool (c.adjustingOn);
        rendering->getValue ()->setAsBool (c.renderingOn);
        EXPECT_EQ (pitchEditor.getHandleColour (), c.colour) << c.adjustingOn << c.renderingOn;
        EXPECT_EQ (formantEditor.getHandleColour (), c.colour) << c.adjustingOn << c.renderingOn;
    }
    adjusting->getValue ()->setAsBool (false);
    rendering->getValue ()->setAsBool (false);

    // Mirrored: the first sector clockwise from twelve o'clock is the last stored slice.
    globalReverse->getValue ()->setAsBool (true);
    // While mirrored, the sector at i on screen stands for stored slice 7 - i: this click goes to
    // slice 7, and the one on sector 1 below goes to slice 6.
    click (pitchEditor, slice (0, 0.95));
    EXPECT_GT (stored (pitchEditor, 7), 0.0);
    EXPECT_EQ (stored (pitchEditor, 0), 0.0);
    click (formantEditor, slice (1, 0.9));
    // Radial value 0.9 gives 0.5 x 4^0.9, about 1.74, while an untouched slice holds 1.0; 1.5
    // tells the two apart.
    EXPECT_GT (stored (formantEditor, 6), 1.5);
    // Each release ends with markAdjusting, after the three copies. The gain editor in the other
    // fixture makes the copies without it.
    EXPECT_EQ (writer.calls.joinIntoString (","),
               "copy editLoop.pitchSemitones.slices,copy editLoop.pitchSemitones.snapTimes,"
               "copy editLoop.pitchSemitones.snapMode,markAdjusting,"
               "copy editLoop.formantFactor.slices,copy editLoop.formantFactor.snapTimes,"
               "copy editLoop.formantFactor.snapMode,markAdjusting");

    globalReverse->getValue ()->setAsBool (false);
    click (pitchEditor, slice (0, 0.95));
    EXPECT_GT (stored (pitchEditor, 0), 0.0);
}

TEST (SliceEditorBinding, AnEditorLeavesTheListenerListsItJoined)
{
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root (new tvnControllableLib::BasicControllable ());
    for (auto name : {"p.slices", "p.snapTimes", "p.snapMode"})
        root->addParameter (tvnControllableLib::ParameterTypeFloat::instance->createParameter (name), false);
    auto* slices = root->findParameter ("p.slices");
    slices->getMaximum ()->setAsDouble (1.0);
    for (int i = 0; i < 3; ++i)
        slices->getValueList ()->addDouble (0.5);
    tvnControllableToolbox::ControllableComponentConnector::Ptr connector (new tvnControllableToolbox::ControllableComponentConnector ());
    auto editor = std::make_unique<OpenSliceEditor> ("p", nullptr);
    editor->attachToRoot (*connector, *root);
    // Attached twice on purpose: the second call has to replace the first binding, not add
    // another.
    editor->attachToRoot (*connector, *root);
    EXPECT_EQ (connector->getNumBindings (), 1);
    EXPECT_EQ (editor->getNumSlices (), 3);
    EXPECT_TRUE (slices->hasListeners ());
    // The connector still holds its binding at this point, so the editor's own destructor has to
    // take it off the list.
    editor.reset ();
    EXPECT_FALSE (slices->hasListeners ());
    slices->getValueList ()->getItem (0)->setAsDouble (0.25);
    sonivo::test::pumpMessagesFor (30);
    // Comes after the editor has gone: undoing the binding must not touch the deleted component.
    connector->disconnectAll ();
}

TEST_F (SliceEditor, DraggingGainSliceFourOfEightToZeroSilencesTheLoopsFourthEighth)
{
    // The edited loop plays a 1000-frame ramp (frame i holds i / 1000) at 120 bpm against a
    // 120 bpm master, with steps instead of gain ramps, no cross-fades and no attack.
    engine->getControllable ()->findParameter ("master.masterBpm")->getValue ()->setAsDouble (120.0);
    // With the tempos equal the sample is played without stretching, so output frame i can be
    // compared directly with frame i of the ramp.
    engine->getControllable ()->findParameter ("master.outputBpm")->getValue ()->setAsDouble (120.0);
    auto& loop = *engine->getLoop (editLoop ());
    juce::AudioBuffer<float> ramp (2, 1000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ramp.setSample (c, i, (float) i / 1000.0f);
    loop.getSampleSource ().setBuffer (&ramp, false);
    // An eighth of the 1000 frames, so each rendered block covers exactly one slice.
    constexpr int block = 125;
    loop.prepareToPlay (block, 44100.0);
    // Any ramp, cross-fade or attack would blend the frames next to a slice border or the loop's
    // ends, and they would no longer match the plain ramp.
    for (auto [name, value] : {std::pair<const char*, int> {"gainRamp", 0}, {"crossfadeBufferSize", 0}, {"envelopeAttack", 0}})
        engine->getLoop (editLoop ())->getControllable ()->findParameter (name)->getValue ()->setAsInt (value);
    engine->getLoop (editLoop ())->getControllable ()->findParameter ("gain.xyMode")->getValue ()->setAsDouble (1.0);

    auto& editor = place<SliceModeEditor> ("editLoop.gain");
    ASSERT_EQ (editor.getNumSlices (), 8);
    const double lo = bound (editor, false), hi = bound (editor, true);
    // The fraction is the place of gain 1 between the bounds; fill turns it back into 1.0, at
    // which the ramp passes unchanged.
    fill (editor, (float) ((1.0 - lo) / (hi - lo)), lo, hi); // unity gain
    press (editor, slice (3, 0.5));
    // The centre lies below radial value 0, so the value is stopped at the lower bound itself.
    // That is why the assertion below can ask for equality without a tolerance.
    drag (editor, slice (3, 0.5), {200.0f, 200.0f});
    release (editor, slice (3, 0.5), {200.0f, 200.0f});
    ASSERT_EQ (editor.getSlicesParameter ()->getValueList ()->getItem (3)->getAsDouble (), lo);
    // Lets the changed slice reach the loop through the message queue before playing starts.
    sonivo::test::pumpMessagesFor (30);

    engine->getLoop (editLoop ())->getControllable ()->findParameter ("trigger")->getValue ()->setAsBool (true);
    juce::AudioBuffer<float> out (2, block);
    std::vector<float> frames;
    // 16 blocks of 125 frames are 2000 frames, two passes of the loop, so the silence has to
    // return at the same place the second time.
    for (int b = 0; b < 16; ++b)
    {
        out.clear ();
        loop.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
        for (int i = 0; i < block; ++i)
            frames.push_back (out.getSample (0, i));
    }
    loop.releaseResources ();
    // Twice round: frames 375..499 of each pass are silent, the rest plays the ramp.
    for (int i = 1; i < (int) frames.size (); ++i)
    {
        const int k = i % 1000;
        // Slices count from 0, so slice 3 covers 3 x 125 = 375 up to 499. Frame 1400 has k = 400
        // and must be silent; frame 1500 has k = 500 and plays 0.5 again.
        const float expected = (k >= 375 && k < 500) ? 0.0f : (float) k / 1000.0f;
        ASSERT_NEAR (frames[(size_t) i], expected, 1e-4) << "frame " << i;
    }
}
