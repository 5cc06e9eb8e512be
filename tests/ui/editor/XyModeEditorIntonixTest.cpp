/*
 * Runs the Intonix editor against the player instance's parameters: values are set per loop, the
 * editor sits in a writer that records the calls it receives, and the tests compare what the
 * editor shows with what the loops hold. place () builds and attaches the editor, so the tests
 * prepare loop state before it and use later changes to check that the editor follows. Those
 * changes may reach the editor through the message queue, which the loop and limit helpers pump
 * before returning. The settings object is shared between tests, so the fixture puts the instance
 * limit back.
 */
#include "engine/settings/SonivoSettings.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/editor/XyModeEditorIntonix.h"

#include <gtest/gtest.h>

namespace
{
/** A 400 x 400 Intonix editor inside a recording writer, attached to the player instance;
    the process-wide instance limit is restored afterwards. */
class IntonixEditor : public sonivo::test::EditorFixture
{
protected:
    // Read before the test body runs, so the old limit is known even if the test stops early.
    IntonixEditor () : savedMaximum (maximum ()->getValue ()->getAsInt ()) {}

    ~IntonixEditor () override
    {
        // Bindings are dropped while the editor they refer to still exists. The limit is restored
        // last, when no editor is left to react to the change.
        connector->disconnectAll ();
        editor.reset ();
        maximum ()->getValue ()->setAsInt (savedMaximum);
    }

    static tvnControllableAPI::Parameter* maximum ()
    {
        return SonivoSettings::getInstance ()->maxIntonixInstanceCount.def;
    }

    XyModeEditorIntonix& place ()
    {
        editor = std::make_unique<XyModeEditorIntonix> ();
        writer.setSize (400, 400);
        // The editor is a child of the writer before it is attached, so a search through its
        // ancestors finds the writer.
        writer.addAndMakeVisible (*editor);
        editor->setBounds (0, 0, 400, 400);
        editor->attachToLoop (*connector, *instance);
        return *editor;
    }

    // Shown means being a child of the editor: the parent is tested, not the visible flag, because
    // an overlay that does not apply is taken out of the component tree.
    bool overlayShown () { return editor->getLimitOverlay ().getParentComponent () == editor.get (); }

    void editLoopNumber (int loop)
    {
        editLoopIndex ()->getValue ()->setAsInt (loop);
        sonivo::test::pumpMessagesFor (30);
    }

    void setMaximum (int count)
    {
        maximum ()->getValue ()->setAsInt (count);
        sonivo::test::pumpMessagesFor (30);
    }

    int savedMaximum;
    sonivo::test::RecordingLoopWriter writer;
    std::unique_ptr<XyModeEditorIntonix> editor;
};
} // namespace

TEST_F (IntonixEditor, OverlayCoversTheEditorOnlyWhileTheLimitApplies)
{
    // Loops 0 and 1 use up both places of a limit of 2, which leaves loop 2 switched off with no
    // place free.
    setMaximum (2);
    set (0, "intonix.isEnabled", 1.0);
    set (1, "intonix.isEnabled", 1.0);
    ASSERT_TRUE (flag (0, "intonix.isEnabled") && flag (1, "intonix.isEnabled"));
    editLoopNumber (2);
    ASSERT_FALSE (flag (2, "intonix.isEnabled"));
    place ();
    sonivo::test::pumpMessagesFor (30);

    struct Step
    {
        const char* what;
        std::function<void ()> apply;
        bool shown;
    };
    // Each step starts from the state the one before it left. With two loops enabled, raising the
    // limit to 3 frees a place and the overlay goes; lowering it to 2 makes it 2 of 2 again and
    // the overlay returns.
    const Step steps[] = {
        { "third loop edited, limit reached", [] {}, true },
        { "one of the two edited", [this] { editLoopNumber (0); }, false },
        { "back to the third", [this] { editLoopNumber (2); }, true },
        { "maximum raised", [this] { setMaximum (3); }, false },
        { "maximum lowered again", [this] { setMaximum (2); }, true },
        { "editor hidden", [this] { editor->setVisible (false); }, false },
        { "editor shown again", [this] { editor->setVisible (true); }, true },
    };
    for (const auto& step : steps)
    {
        step.apply ();
        EXPECT_EQ (overlayShown (), step.shown) << step.what;
        if (step.shown)
        {
            EXPECT_EQ (editor->getLimitOverlay ().getBounds (), editor->getLocalBounds ());
            // JUCE paints children in list order, so the last child lies on top of the other
            // controls.
            EXPECT_EQ (editor->getChildren ().getLast (), &editor->getLimitOverlay ()) << step.what;
        }
    }
}

TEST_F (IntonixEditor, ClicksOutsideTheCentralDiscPassThrough)
{
    auto& e = place ();
    struct Case
    {
        int x, y;
        bool hit;
    };
    // The disc has radius 180 (0.45 x 400) around (200, 200), edge excluded: (200, 21) is 179 away
    // and hits, (200, 20) is 180 away and misses. On the diagonal, (325, 325) is 125 x 1.414 =
    // 176.8 away and hits, while (335, 335) is 190.9 away and misses.
    const Case cases[] = { { 200, 200, true }, { 200, 21, true },  { 200, 20, false }, { 379, 200, true },
                           { 380, 200, false }, { 0, 0, false },   { 325, 325, true },  { 335, 335, false } };
    for (const auto& c : cases)
        EXPECT_EQ (e.hitTest (c.x, c.y), c.hit) << c.x << "," << c.y;
    EXPECT_EQ (e.getTabView ().getBounds (), juce::Rectangle<int> (80, 32, 240, 336));
}

TEST_F (IntonixEditor, TabViewFollowsTheEditedLoopsMapping)
{
    set (1, "intonix.mapPoint4", 1.0); // major with 4 -> 1: no scale has this set
    // Chosen before the editor exists, so attaching has to pick up a mapping already in place; the
    // switch to loop 0 further down covers the live change.
    editLoopNumber (1);
    auto& e = place ();
    auto& view = e.getTabView ();
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (view.getMapping ().getEntry (k).target, (int)number (1, "intonix.mapPoint" + juce::String (k))) << k;
    EXPECT_EQ (view.getScaleBox ().getSelectedItemIndex (), -1);

    // A matrix click reaches the edited loop's mapping parameter through the writer.
    auto* cell = view.getPitchMatrix ().getCell (4, 4);
    const juce::Point<float> at (1.0f, 1.0f);
    // Press and release at one point make a click. It moves the target of pitch 4 from 1 back to 4
    // and must count as a single write.
    cell->mouseDown (sonivo::test::editorMouseAt (*cell, at, at));
    cell->mouseUp (sonivo::test::editorMouseAt (*cell, at, at));
    EXPECT_EQ (number (1, "intonix.mapPoint4"), 4.0);
    EXPECT_EQ (writer.calls.size (), 1);

    // The other loop's default mapping is major.
    editLoopNumber (0);
    sonivo::test::pumpMessagesFor (30);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (view.getMapping ().getEntry (k).target, (int)number (0, "intonix.mapPoint" + juce::String (k))) << k;
    EXPECT_EQ (view.getScaleBox ().getSelectedItemIndex (), 0);
}

TEST_F (IntonixEditor, ResetTouchesOnlyTheEditedLoop)
{
    for (int loop : { 0, 1 })
    {
        // Both loops get the same values away from the defaults, so a reset that spilled over to
        // loop 1 would show there.
        set (loop, "intonix.rootPitch", 5.0);
        set (loop, "intonix.mapPoint1", 1.0);
        set (loop, "intonix.sensitivityFactor", 0.9);
    }
    editLoopNumber (0);
    auto& e = place ();
    // This call carries out the reset, putting the edited loop's parameters back to their
    // defaults.
    e.valuesChanged ();
    EXPECT_EQ (number (0, "intonix.rootPitch"), 0.0);
    EXPECT_EQ (number (0, "intonix.mapPoint1"), 0.0);
    EXPECT_NEAR (number (0, "intonix.sensitivityFactor"), 0.5, 1.0e-6);
    EXPECT_EQ (number (1, "intonix.rootPitch"), 5.0);
    EXPECT_EQ (number (1, "intonix.mapPoint1"), 1.0);
    EXPECT_NEAR (number (1, "intonix.sensitivityFactor"), 0.9, 1.0e-6);
    EXPECT_TRUE (writer.calls.isEmpty ());
}

TEST_F (IntonixEditor, SettingsSliderDragWritesTheEditedLoopThenTheSelection)
{
    editLoopNumber (0);
    auto& e = place ();
    auto& view = e.getTabView ();
    view.getTabManager ().selectTab (1);
    auto* section = view.getSettingsPanel ().getLayout ().getContentRoot ()->getSection ("Sensitivity/Value/Slider");
    ASSERT_NE (section, nullptr);
    auto* slider = dynamic_cast<ContinuousIncrementalSlider*> (section->component.get ());
    ASSERT_NE (slider, nullptr);
    // The drag runs from x = 2 to 90% of the width, so it needs a slider that has been laid out
    // with room between the two.
    ASSERT_GT (slider->getWidth (), 20);
    // The slider is bound to the editLoop alias; its writes can be read from loop 0 below because
    // that is the edited loop.
    ASSERT_EQ (slider->getParameter (), engine->getControllable ()->findParameter ("editLoop.intonix.sensitivityFactor"));

    const float y = (float)slider->getHeight () / 2.0f;
    const juce::Point<float> from (2.0f, y);
    const juce::Point<float> to ((float)slider->getWidth () * 0.9f, y);
    slider->mouseDown (sonivo::test::editorMouseAt (*slider, from, from));
    slider->mouseDrag (sonivo::test::editorMouseAt (*slider, to, from, true));
    const double whileDragging = number (0, "intonix.sensitivityFactor");
    // The default is 0.5, so a value above 0.6 shows that the move itself changed the parameter
    // before the release.
    EXPECT_GT (whileDragging, 0.6);
    EXPECT_TRUE (writer.calls.isEmpty ()); // moving writes the edited loop alone
    slider->mouseUp (sonivo::test::editorMouseAt (*slider, to, from, true));
    ASSERT_EQ (writer.calls.size (), 1);
    EXPECT_TRUE (writer.calls[0].endsWith ("=" + juce::String (whileDragging))) << writer.calls[0];
    EXPECT_NEAR (number (1, "intonix.sensitivityFactor"), 0.5, 1.0e-6);
}
