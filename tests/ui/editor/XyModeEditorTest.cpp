/*
 * Checks how the XY pad editors turn mouse positions into parameter values, and how they behave
 * towards the writer, the host and the listener lists. A drag is mapped to a share of 0 to 1 on
 * each axis, clamped at the pad's edges, then scaled to the parameter's range and passed to the
 * writer above the editor. The pad gets its place from painting, so the fixture paints each editor
 * once before a test drags on it. The last two tests need no engine: they build small parameter
 * trees of their own to check the editor's bindings and the widget listeners.
 */
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/editor/SeparateXyModeEditor.h"
#include "ui/editor/MultiSelectionListeners.h"
#include "ui/editor/XyModeEditor.h"

#include <gtest/gtest.h>

using sonivo::test::editorDrag;
using sonivo::test::editorMouseAt;

namespace
{
/** The editor with its normalised position and root binding open to the tests. */
class OpenXyEditor : public XyModeEditor
{
public:
    using XyModeEditor::XyModeEditor;
    using XyModeEditor::attachToRoot;
    using XyModeEditor::normalisedX;
    using XyModeEditor::normalisedY;
};

/** Two control boxes overlapping in (100..140, 100..140): X's 60..140 square, Y's 100..180. */
class TwoControlEditor : public SeparateXyModeEditor
{
public:
    TwoControlEditor () : SeparateXyModeEditor ("editLoop.gain.xyMode", "editLoop.balance.xyMode", "Volume", "Panorama")
    {
        xControlPath.addRectangle (60.0f, 60.0f, 80.0f, 80.0f);
        yControlPath.addRectangle (100.0f, 100.0f, 80.0f, 80.0f);
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        SeparateXyModeEditor::mouseDrag (e);
        // The base class has picked the axis by now. Fixed shares replace the mouse position, so
        // the expected values, a quarter of X's range or three quarters of Y's, do not depend on
        // where the pointer went.
        applyDrag (0.25f, 0.75f);
    }
};

/** A 400 x 400 editor (pad 204 wide at 98, 98) inside a recording writer, attached to the
    player instance and painted once. */
class XyEditor : public sonivo::test::EditorFixture
{
protected:
    // Takes ownership and returns the concrete type, which the stored base class pointer no longer
    // tells. The reference holds until the fixture goes or until another call, which deletes the
    // earlier editor.
    template <class Editor>
    Editor& place (std::unique_ptr<Editor> made)
    {
        auto& editor = *made;
        writer.setSize (400, 400);
        writer.addAndMakeVisible (editor);
        editor.setBounds (0, 0, 400, 400);
        editor.attachToLoop (*connector, *instance);
        // Without this paint the editor has no pad: hits fail and drags write nothing.
        paintOnce (editor);
        owned.reset (made.release ());
        return editor;
    }

    double value (const juce::String& path)
    {
        return engine->getControllable ()->findParameter (path)->getValue ()->getAsDouble ();
    }

    ~XyEditor () override
    {
        // Bindings go first, while the editor still exists; the editor then goes before the writer
        // it is a child of.
        connector->disconnectAll ();
        owned.reset ();
    }

    sonivo::test::RecordingLoopWriter writer;
    std::unique_ptr<juce::Component> owned;
};

// The editLoop prefix stands for the loop being edited, so the same paths serve to bind the
// editors and to read the results back.
constexpr const char* gainPath = "editLoop.gain.xyMode";
constexpr const char* balancePath = "editLoop.balance.xyMode";
} // namespace

TEST_F (XyEditor, DragsMapThePadBottomToTopAndClampOutsideIt)
{
    auto& editor = place (std::make_unique<OpenXyEditor> (gainPath, balancePath, "Volume", "Panorama"));
    EXPECT_EQ (editor.getXAxis ().caption, "VOLUME");
    EXPECT_EQ (editor.getPadBounds (), juce::Rectangle<float> (98.0f, 98.0f, 204.0f, 204.0f));
    ASSERT_EQ (editor.getOwner (), &writer);
    const auto& x = editor.getXAxis ();
    const auto& y = editor.getYAxis ();
    // With an empty range the checks below would pass whatever the drag did.
    ASSERT_LT (x.minimum, x.maximum);
    ASSERT_LT (y.minimum, y.maximum);

    struct Case
    {
        float px, py, nx, ny;
    };
    // The pad runs from 98 to 302 both ways, and Y counts upwards from the bottom edge. For (149,
    // 251) X is (149 - 98) / 204 = 0.25 and Y is (302 - 251) / 204 = 0.25. For x = 10 the share
    // would be -0.43 and is clamped to 0; for x = 390 it would be 1.43 and is clamped to 1.
    const Case cases[] = {
        {10.0f, 200.0f, 0.0f, 0.5f},   // left of the pad: X minimum
        {390.0f, 200.0f, 1.0f, 0.5f},  // right of it: X maximum
        {200.0f, 10.0f, 0.5f, 1.0f},   // above: Y maximum
        {200.0f, 390.0f, 0.5f, 0.0f},  // below: Y minimum
        {149.0f, 251.0f, 0.25f, 0.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.px) + "," + juce::String (c.py));
        editorDrag (editor, {200.0f, 200.0f}, {{c.px, c.py}});
        EXPECT_NEAR (value (gainPath), x.minimum + c.nx * (x.maximum - x.minimum), 1e-4);
        EXPECT_NEAR (value (balancePath), y.minimum + c.ny * (y.maximum - y.minimum), 1e-4);
    }

    // The pad's centre reads 50% on both axes.
    editorDrag (editor, {200.0f, 200.0f}, {{200.0f, 200.0f}});
    juce::String xText, yText;
    editor.getValueTexts (xText, yText, editor.normalisedX (), editor.normalisedY ());
    EXPECT_EQ (xText, "50%");
    EXPECT_EQ (yText, "50%");
    // Every write went through the writer found among the ancestors.
    EXPECT_TRUE (writer.calls[0].startsWith (editor.getXAxis ().parameter->getName () + "="));
    // X is written before Y, so the first two recorded calls belong to the first case's drag.
    EXPECT_TRUE (writer.calls[1].startsWith (editor.getYAxis ().parameter->getName () + "="));
}

TEST_F (XyEditor, AOneAxisEditorKeepsItsMarkerOnTheBottomEdge)
{
    auto& editor = place (std::make_unique<OpenXyEditor> (gainPath, "", "Volume", ""));
    EXPECT_EQ (editor.getYAxis ().parameter, nullptr);

    // Ends at x = 149, which is (149 - 98) / 204 = 0.25 of the pad's width.
    editorDrag (editor, {149.0f, 200.0f}, {{149.0f, 120.0f}});
    const double afterFirst = value (gainPath);
    // Holds x at 149 while y goes from 120 down to 300 and then up past the pad's top edge at 98.
    editorDrag (editor, {149.0f, 120.0f}, {{149.0f, 300.0f}, {149.0f, 20.0f}});
    EXPECT_DOUBLE_EQ (value (gainPath), afterFirst); // vertical movement changes nothing
    EXPECT_EQ (editor.normalisedY (), 0.0f);

    juce::Image image (juce::Image::ARGB, 400, 400, true);
    juce::Graphics g (image);
    // The arguments are the pad's size and its offset. The marker then belongs at x = 98 + 0.25 x
    // 204 = 149 and y = 98 + 204 = 302, the bottom edge.
    const auto marker = editor.drawMarker (g, 204.0f, 98.0f);
    EXPECT_NEAR (marker.getCentreY (), 302.0f, 0.01f);
    EXPECT_NEAR (marker.getCentreX (), 98.0f + 0.25f * 204.0f, 0.01f);
}

TEST_F (XyEditor, HitsLieOnThePadGrownByHalfAMarker)
{
    OpenXyEditor unpainted (gainPath, balancePath, "Volume", "Panorama");
    unpainted.setBounds (0, 0, 400, 400);
    // After a paint this point would be the middle of the pad.
    EXPECT_FALSE (unpainted.hitTest (200, 200)); // no pad before the first paint

    auto& editor = place (std::make_unique<OpenXyEditor> (gainPath, balancePath, "Volume", "Panorama"));
    // Grown by 0.133 x 204 / 2 = 13.566: from 84.434 (inclusive) to 315.566 (exclusive).
    struct Case
    {
        int x, y;
        bool hit;
    };
    const Case cases[] = {
        {85, 200, true}, {84, 200, false}, {315, 200, true}, {316, 200, false},
        {200, 85, true}, {200, 84, false}, {200, 315, true}, {200, 316, false}, {0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (editor.hitTest (c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F (XyEditor, ADragIsOneHostGesturePerAxis)
{
    auto& editor = place (std::make_unique<OpenXyEditor> (gainPath, balancePath, "Volume", "Panorama"));
    // The host knows the parameters of the numbered loops, not the editLoop alias, so the names
    // are built from the number of the edited loop.
    const auto loop = "loop" + juce::String (editLoop ());
    const auto gain = juce::String (hostIndex (loop + ".gain.xyMode"));
    const auto balance = juce::String (hostIndex (loop + ".balance.xyMode"));
    // An index of -1 would mean that the host has no such parameter, and the event texts below
    // would match nothing useful.
    ASSERT_NE (gain, "-1");
    // Drops whatever was logged during setup, so that entry 0 is the start of this drag.
    hostLog.events.clear ();

    editorDrag (editor, {200.0f, 200.0f}, {{120.0f, 150.0f}, {130.0f, 160.0f}});
    const auto& events = hostLog.events;
    // Keeps the first two and the last two entries apart. How many value events lie between them
    // is left open, hence the contains checks.
    ASSERT_GE (events.size (), 4);
    EXPECT_EQ (events[0], "begin " + gain);
    EXPECT_EQ (events[1], "begin " + balance);
    EXPECT_TRUE (events.contains ("value " + gain));
    EXPECT_TRUE (events.contains ("value " + balance));
    EXPECT_EQ (events[events.size () - 2], "end " + gain);
    EXPECT_EQ (events[events.size () - 1], "end " + balance);

    // A click without movement writes nothing.
    writer.calls.clear ();
    // Press and release without a drag event between them: the press alone must not move the
    // marker to the pointer.
    editor.mouseDown (editorMouseAt (editor, {150.0f, 150.0f}, {150.0f, 150.0f}));
    editor.mouseUp (editorMouseAt (editor, {150.0f, 150.0f}, {150.0f, 150.0f}));
    EXPECT_TRUE (writer.calls.isEmpty ());
}

TEST_F (XyEditor, TheSeparateVariantPicksOneControlPerGesture)
{
    auto& editor = place (std::make_unique<TwoControlEditor> ());
    struct Case
    {
        juce::Point<float> press, to;
        bool x, y;
    };
    // When both boxes contain the press, the larger distance decides and a tie goes to Y: (120,
    // 120) to (140, 125) moves 20 across and 5 down, so X is picked. When one box contains it, the
    // direction does not matter.
    const Case cases[] = {
        {{120, 120}, {140, 125}, true, false},  // on both, mostly horizontal: X
        {{120, 120}, {125, 140}, false, true},  // on both, mostly vertical: Y
        {{120, 120}, {130, 130}, false, true},  // on both, exactly diagonal: Y
        {{70, 70}, {70, 140}, true, false},     // on X only: X whatever the direction
        {{170, 170}, {190, 170}, false, true},  // on Y only
        {{140, 120}, {160, 120}, false, true},  // X's right edge is outside it
        {{20, 20}, {40, 20}, false, false},     // on neither
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.press.toString () + " -> " + c.to.toString ());
        // The axis that is not picked must keep this value. Since applyDrag writes the same shares
        // each time, a stray write over a value already at that share would go unseen without the
        // reset at the end of the case.
        const double gainBefore = value (gainPath);
        const double balanceBefore = value (balancePath);
        editor.mouseDown (editorMouseAt (editor, c.press, c.press));
        editor.mouseDrag (editorMouseAt (editor, c.to, c.press, true));
        // The choice holds for the rest of the gesture.
        editor.mouseDrag (editorMouseAt (editor, c.press + juce::Point<float> (0, 40), c.press, true));
        // The second move went straight down from the press, so an axis picked afresh would have
        // turned the first case from X to Y.
        EXPECT_EQ (editor.isDraggingX (), c.x);
        EXPECT_EQ (editor.isDraggingY (), c.y);
        editor.mouseUp (editorMouseAt (editor, c.to, c.press, true));
        // The pick ends with the release; left set, it would carry over into the next gesture.
        EXPECT_FALSE (editor.isDraggingX () || editor.isDraggingY ());

        const auto& x = editor.getXAxis ();
        const auto& y = editor.getYAxis ();
        EXPECT_NEAR (value (gainPath), c.x ? x.minimum + 0.25 * (x.maximum - x.minimum) : gainBefore, 1e-4);
        EXPECT_NEAR (value (balancePath), c.y ? y.minimum + 0.75 * (y.maximum - y.minimum) : balanceBefore, 1e-4);
        // Reset both so that the next case's writes show.
        engine->getControllable ()->findParameter (gainPath)->getValue ()->setAsDouble (x.minimum);
        engine->getControllable ()->findParameter (balancePath)->getValue ()->setAsDouble (y.minimum);
    }
}

TEST (XyEditorBinding, AnEditorLeavesTheListenerListsItJoined)
{
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root (new tvnControllableLib::BasicControllable ());
    for (auto name : {"x", "y"})
    {
        auto* p = tvnControllableLib::ParameterTypeFloat::instance->createParameter (name);
        // A maximum of 2 lets the check on the axis below show that the range is read from the
        // parameter.
        p->getMaximum ()->setAsDouble (2.0);
        root->addParameter (p, false);
    }
    tvnControllableToolbox::ControllableComponentConnector::Ptr connector (new tvnControllableToolbox::ControllableComponentConnector ());
    auto editor = std::make_unique<OpenXyEditor> ("x", "y", "X", "Y");
    editor->attachToRoot (*connector, *root);
    editor->attachToRoot (*connector, *root); // attached once
    // One binding for each axis; a second attachment that was not ignored would make it 4.
    EXPECT_EQ (connector->getNumBindings (), 2);
    EXPECT_EQ (editor->getXAxis ().maximum, 2.0f);
    EXPECT_TRUE (root->findParameter ("x")->hasListeners ());
    // Before its first paint the editor has no pad to map against: a drag writes nothing.
    editor->setBounds (0, 0, 400, 400);
    editorDrag (*editor, {200.0f, 200.0f}, {{300.0f, 100.0f}});
    EXPECT_EQ (root->findParameter ("x")->getValue ()->getAsDouble (), 0.0);

    // The reverse of the fixture's order: the editor goes while the connector still has its
    // bindings, so it has to leave the parameters' listener lists by itself.
    editor.reset (); // before the connector disconnects
    EXPECT_FALSE (root->findParameter ("x")->hasListeners ());
    EXPECT_FALSE (root->findParameter ("y")->hasListeners ());
    // A change after the editor is gone, with messages pumped so that queued notifications run
    // too, must not reach the deleted object.
    root->findParameter ("x")->getValue ()->setAsDouble (1.0);
    sonivo::test::pumpMessagesFor (30);
    connector->disconnectAll ();
}

TEST (XyEditorWidgets, WidgetListenersWriteThroughTheLoopWriter)
{
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root (new tvnControllableLib::BasicControllable ());
    auto* factor = tvnControllableLib::ParameterTypeFloat::instance->createParameter ("editLoop.factor");
    root->addParameter (factor, false);
    // Makes room for the slider case's value of 3, which lies above the largest choice.
    factor->getMaximum ()->setAsDouble (4.0);
    for (double c : {0.5, 1.0, 2.0})
        factor->getChoices ()->addDouble (c);
    sonivo::test::RecordingLoopWriter writer;

    struct Case
    {
        const char* what;
        bool markAdjusting;
        const char* calls;
    };
    // The recorded text has the form name=value for a plain value and name#index for an entry of
    // the choice list, followed by markAdjusting when that flag was passed on.
    const Case cases[] = {
        {"slider", true, "editLoop.factor=3,markAdjusting"},
        {"slider", false, "editLoop.factor=3"},
        {"button", false, "editLoop.factor=true"},
        {"combo choice", true, "editLoop.factor#2,markAdjusting"},
        {"combo text", false, "editLoop.factor=1.25"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writer.calls.clear ();
        const juce::String what (c.what);
        if (what == "slider")
        {
            ContinuousIncrementalSlider slider;
            slider.setParameter (factor);
            MultiSelectionSliderListener listener (&writer, c.markAdjusting);
            slider.addListener (&listener);
            // Set without pumping messages, so the release right after it must already write 3 and
            // not an older value.
            factor->getValue ()->setAsDouble (3.0);
            slider.mouseUp (editorMouseAt (slider, {}, {}));
        }
        else if (what == "button")
        {
            juce::ToggleButton button;
            button.setToggleState (true, juce::dontSendNotification);
            MultiSelectionButtonListener listener (factor, &writer);
            // The listener is called directly and writes the button's toggle state, which is why
            // the expected value reads true.
            listener.buttonClicked (&button);
        }
        else
        {
            juce::ComboBox box;
            box.setEditableText (true);
            // Item ids start at 1 but the recorded index at 0: the entry 2.0 has id 3 and is
            // written as #2.
            box.addItemList ({"0.5", "1.0", "2.0"}, 1);
            if (what == "combo choice")
                box.setSelectedItemIndex (2, juce::dontSendNotification);
            else
                box.setText ("1.25", juce::dontSendNotification);
            // The listener has to tell the two cases apart by the box's state: 2.0 is a list entry
            // and goes out as its index, whereas 1.25 matches no item, leaves nothing selected and
            // goes out as a number.
            MultiSelectionComboBoxListener listener (&writer, factor, c.markAdjusting);
            listener.comboBoxChanged (&box);
        }
        // All calls are joined, so a second write would lengthen the text and fail the comparison.
        EXPECT_EQ (writer.calls.joinIntoString (","), c.calls);
    }
}
