/*
 * Exercises the envelope editor in two settings. In the main view, loops 2, 5 and 7 are selected,
 * and the drag and button tests keep loop 9 as an unselected control to show that an edit reaches
 * the selection and no further. The listener test attaches an editor of its own to a player
 * instance, where nothing above it writes for a selection. Parameter changes are followed by
 * pumping messages before the main view's editor is read, and the drag test also repaints it
 * before asking where the handles are.
 */
#include "tests/ui/editor/EditorMouse.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/editor/WavelensTestSupport.h"
#include "controllable/lib/AbstractParameter.h"
#include "ui/editor/XyModeEditorEnvelope.h"

#include <map>

#include <gtest/gtest.h>

using namespace sonivo::test;

namespace
{
/** The main view's envelope editor, with loops 2, 5 and 7 selected (5 edited) and the editor
    painted once at the lens size. */
class EnvelopeEditor : public WavelensFixture
{
protected:
    // Finds the editor by its type in the main view's list. The pointer stays null when none
    // matches, and as a constructor cannot use fatal assertions, each test asserts on it first.
    // The snapshot comes last so that the layout is made with the selection in place.
    EnvelopeEditor ()
    {
        for (auto* xy : editor->xyEditors)
            if (auto* found = dynamic_cast<XyModeEditorEnvelope*> (xy))
                envelope = found;
        view->selectLoop (2);
        view->addLoopToSelection (5, true, false, true);
        view->addLoopToSelection (7, true, false, true);
        editLoopNumber (5);
        if (envelope != nullptr)
            envelope->createComponentSnapshot (envelope->getLocalBounds (), true, 1.0f);
    }

    void repaintEnvelope () { envelope->createComponentSnapshot (envelope->getLocalBounds (), true, 1.0f); }

    XyModeEditorEnvelope* envelope = nullptr;
    const juce::Array<int> selection{2, 5, 7};
};
} // namespace

TEST_F (EnvelopeEditor, ValueTextsAreWholeMillisecondsOfSamplesAt44100)
{
    ASSERT_NE (envelope, nullptr);
    struct Case
    {
        double samples;
        juce::String text;
    };
    // The text rounds to the nearest millisecond instead of cutting off: 22 samples are 22 / 44.1
    // = 0.499 ms and show 0, 23 are 0.522 ms and show 1.
    const Case cases[] = {{4410.0, "100ms"}, {0.0, "0ms"}, {22.0, "0ms"}, {23.0, "1ms"}, {44100.0, "1000ms"}};
    for (const auto& c : cases)
    {
        set (5, "envelopeAttack", c.samples);
        set (5, "envelopeRelease", c.samples);
        pumpMessagesFor (30);
        juce::String attack, release;
        // The last two arguments are 0 in every row while the texts differ, so the texts come from
        // the parameters.
        envelope->getValueTexts (attack, release, 0.0f, 0.0f);
        EXPECT_EQ (attack, c.text) << c.samples;
        EXPECT_EQ (release, c.text) << c.samples;
    }
}

TEST_F (EnvelopeEditor, ADragMovesOnlyTheHandleItsPressLayOnAcrossItsHalfOfThePad)
{
    ASSERT_NE (envelope, nullptr);
    const auto& attackAxis = envelope->getXAxis ();
    const auto& releaseAxis = envelope->getYAxis ();
    ASSERT_LT (attackAxis.minimum, attackAxis.maximum);
    ASSERT_LT (releaseAxis.minimum, releaseAxis.maximum);
    const auto pad = envelope->getPadBounds ();
    ASSERT_FALSE (pad.isEmpty ());

    enum Handle { attack, release, none };
    struct Case
    {
        const char* name;
        Handle pressed;
        float toX; // share of the pad's width
        bool attackMoves, releaseMoves;
        float attackShare, releaseShare; // expected position, when moved
    };
    // Attack runs from the left edge to the middle, release from the middle to the right edge, and
    // a drag beyond the middle stops at the limit. A quarter of the width is thus half of attack's
    // own half: 0.25 / 0.5 = 0.5; for release, (0.75 - 0.5) / 0.5 = 0.5.
    const Case cases[] = {
        {"attack into the right half: maximum", attack, 0.8f, true, false, 1.0f, 0.0f},
        {"attack to a quarter: half the range", attack, 0.25f, true, false, 0.5f, 0.0f},
        {"release into the left half: minimum", release, 0.2f, false, true, 0.0f, 0.0f},
        {"release to three quarters: half", release, 0.75f, false, true, 0.0f, 0.5f},
        {"outside both handles: nothing", none, 0.9f, false, false, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // All four loops start alike, so loop 5's values stand for the others below. The 10% and
        // 20% differ from every expected moved value by more than the 1% tolerance.
        for (auto loop : {2, 5, 7, 9})
        {
            set (loop, "envelopeAttack", attackAxis.minimum + 0.1 * (attackAxis.maximum - attackAxis.minimum));
            set (loop, "envelopeRelease", releaseAxis.minimum + 0.2 * (releaseAxis.maximum - releaseAxis.minimum));
        }
        pumpMessagesFor (30);
        repaintEnvelope ();
        const double attackBefore = number (5, "envelopeAttack");
        const double releaseBefore = number (5, "envelopeRelease");
        juce::Point<float> from = pad.getCentre () + juce::Point<float> (0.0f, 0.3f * pad.getHeight ());
        if (c.pressed == attack)
            from = envelope->getAttackHandleBounds ().getCentre ();
        else if (c.pressed == release)
            from = envelope->getReleaseHandleBounds ().getCentre ();
        else
        {
            ASSERT_FALSE (envelope->getAttackHandleBounds ().contains (from));
            ASSERT_FALSE (envelope->getReleaseHandleBounds ().contains (from));
        }
        editorDrag (*envelope, from, {{pad.getX () + c.toX * pad.getWidth (), from.y}});

        // The value grows with the square of the position: share 0.5 gives 0.25 of the range above
        // the minimum, while 0 and 1 give the ends.
        const auto atShare = [] (const XyModeEditor::Axis& a, float share)
        { return a.minimum + (double) (share * share) * (a.maximum - a.minimum); };
        // Mouse positions are whole pixels: a moved value lies within 1% of its range, an
        // unmoved one is untouched.
        const double attackTolerance = c.attackMoves ? 0.01 * (attackAxis.maximum - attackAxis.minimum) : 0.0;
        const double releaseTolerance = c.releaseMoves ? 0.01 * (releaseAxis.maximum - releaseAxis.minimum) : 0.0;
        for (auto loop : selection)
        {
            SCOPED_TRACE (loop);
            EXPECT_NEAR (number (loop, "envelopeAttack"), c.attackMoves ? atShare (attackAxis, c.attackShare) : attackBefore, attackTolerance);
            EXPECT_NEAR (number (loop, "envelopeRelease"), c.releaseMoves ? atShare (releaseAxis, c.releaseShare) : releaseBefore, releaseTolerance);
        }
        EXPECT_EQ (number (9, "envelopeAttack"), attackBefore); // not selected
    }
}

TEST_F (EnvelopeEditor, EitherButtonTogglesLoopingOnEverySelectedLoopAndBothMirrorIt)
{
    ASSERT_NE (envelope, nullptr);
    ASSERT_NE (envelope->getLoopingParameter (), nullptr);
    for (auto loop : {2, 5, 7, 9})
        param (loop, "loopingEnabled")->getValue ()->setAsBool (true);
    pumpMessagesFor (30);

    struct Case
    {
        juce::TextButton* clicked;
        bool loopingAfter;
    };
    // The rows build on each other, starting from looping on: off, on, off, on. Each button flips
    // the state instead of choosing its own mode, so the order of the rows must stay.
    const Case cases[] = {
        {&envelope->getSingleButton (), false},
        {&envelope->getSingleButton (), true}, // "Single" while playing once: looping again
        {&envelope->getLoopButton (), false},
        {&envelope->getLoopButton (), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clicked->getButtonText () + " -> " + (c.loopingAfter ? "loop" : "single"));
        // triggerClick only posts the click, so the messages must be pumped before the parameter
        // is read.
        c.clicked->triggerClick ();
        pumpMessagesFor (30);
        for (auto loop : selection)
            EXPECT_EQ (flag (loop, "loopingEnabled"), c.loopingAfter) << loop;
        EXPECT_TRUE (flag (9, "loopingEnabled"));
        EXPECT_EQ (envelope->getLoopButton ().getToggleState (), c.loopingAfter);
        EXPECT_EQ (envelope->getSingleButton ().getToggleState (), ! c.loopingAfter);
    }

    // A change made elsewhere shows on both buttons.
    for (bool looping : {false, true})
    {
        param (5, "loopingEnabled")->getValue ()->setAsBool (looping);
        pumpMessagesFor (30);
        EXPECT_EQ (envelope->getLoopButton ().getToggleState (), looping);
        EXPECT_EQ (envelope->getSingleButton ().getToggleState (), ! looping);
    }
}

TEST_F (EnvelopeEditor, HitsLieInACentredDiscAndTheButtonsSitInTheLowerHalf)
{
    ASSERT_NE (envelope, nullptr);
    const int w = envelope->getWidth ();
    const int h = envelope->getHeight ();
    ASSERT_GT (w, 100);
    const float reach = 0.45f * (float) w;
    struct Case
    {
        float dx, dy;
        bool hit;
    };
    // The last offset is within the reach on each axis but not in distance: the root of 0.7² +
    // 0.75² is 1.026 times the reach. A square hit area would accept it.
    const Case cases[] = {{0.0f, 0.0f, true}, {reach - 2.0f, 0.0f, true}, {0.0f, -(reach - 2.0f), true},
                          {reach + 1.0f, 0.0f, false}, {0.7f * reach, 0.75f * reach, false}}; // a corner
    for (const auto& c : cases)
        EXPECT_EQ (envelope->hitTest (w / 2 + (int) c.dx, h / 2 + (int) c.dy), c.hit) << c.dx << "," << c.dy;

    const auto single = envelope->getSingleButton ().getBounds ();
    const auto loop = envelope->getLoopButton ().getBounds ();
    EXPECT_EQ (single.getY (), loop.getY ());
    EXPECT_GE (single.getY (), h / 2);
    EXPECT_EQ (single.getWidth (), 4 * single.getHeight ());
    // Single is centred between one quarter and one half of the width, Loop between one half and
    // three quarters. At a width of 461 the centres are (115 + 230) / 2 = 172 and 230 + 116 / 2 =
    // 288.
    EXPECT_EQ (single.getCentreX (), (w / 4 + w / 2) / 2);
    EXPECT_NEAR (loop.getCentreX (), w / 2 + (w - w / 4 - w / 2) / 2, 1);
}

// The style is held by the editors together: buttons of both editors use one object, which
// outlives the first editor and goes with the second.
TEST (EnvelopeEditorStyle, EditorsShareOneButtonStyleFreedWithTheLastOfThem)
{
    // Weak, so that the test sees the style's deletion without keeping it alive.
    juce::WeakReference<juce::LookAndFeel> style;
    {
        auto first = std::make_unique<XyModeEditorEnvelope> ();
        auto second = std::make_unique<XyModeEditorEnvelope> ();
        auto* shared = &first->getSingleButton ().getLookAndFeel ();
        EXPECT_NE (dynamic_cast<XyModeEditorEnvelope::Style*> (shared), nullptr);
        EXPECT_EQ (&first->getLoopButton ().getLookAndFeel (), shared);
        EXPECT_EQ (&second->getSingleButton ().getLookAndFeel (), shared);
        style = shared;
        first.reset ();
        EXPECT_EQ (style.get (), shared); // still used by the second editor
    }
    EXPECT_EQ (style.get (), nullptr);
}

namespace
{
/** How many listeners a parameter of the edited loop has, in either list. */
int listenerCountOf (tvnControllableAPI::Parameter* parameter)
{
    // -1 marks a null parameter or one of another type, which the caller's check for at least 0
    // turns into a failure.
    auto* counted = dynamic_cast<tvnControllableLib::AbstractParameter*> (parameter);
    return counted != nullptr ? counted->getListenerCount () : -1;
}

class LoneEnvelopeEditor : public EditorFixture
{
protected:
    tvnControllableAPI::Parameter* editLoopParameter (const char* name)
    {
        return engine->getControllable ()->findParameter (juce::String ("editLoop.") + name);
    }
};
} // namespace

TEST_F (LoneEnvelopeEditor, TheEditorLeavesTheListenerListsItJoined)
{
    const char* names[] = {"envelopeAttack", "envelopeRelease", "loopingEnabled"};
    std::map<juce::String, int> before;
    for (auto* name : names)
    {
        // Counted before attaching, as other listeners may already be in the lists; what matters
        // is the difference of one per parameter.
        before[name] = listenerCountOf (editLoopParameter (name));
        ASSERT_GE (before[name], 0) << name;
    }

    tvnControllableToolbox::ControllableComponentConnector::Ptr own (new tvnControllableToolbox::ControllableComponentConnector ());
    auto envelope = std::make_unique<XyModeEditorEnvelope> ();
    envelope->attachToLoop (*own, *instance);
    envelope->attachToLoop (*own, *instance); // attached once
    EXPECT_EQ (own->getNumBindings (), 3);
    for (auto* name : names)
        EXPECT_EQ (listenerCountOf (editLoopParameter (name)), before[name] + 1) << name;
    // Without a writer among its ancestors a click writes the edited loop alone.
    const bool looping = editLoopParameter ("loopingEnabled")->getValue ()->getAsBool ();
    // Called directly, so the result can be read at once without pumping messages.
    envelope->buttonClicked (&envelope->getLoopButton ());
    EXPECT_NE (editLoopParameter ("loopingEnabled")->getValue ()->getAsBool (), looping);

    // The editor goes first and must take itself off the lists as it is destroyed. disconnectAll
    // comes only after the counts are read, so it cannot be what lowers them.
    envelope.reset (); // before its connector lets go
    for (auto* name : names)
        EXPECT_EQ (listenerCountOf (editLoopParameter (name)), before[name]) << name;
    editLoopParameter ("loopingEnabled")->getValue ()->setAsBool (looping);
    pumpMessagesFor (30);
    own->disconnectAll ();
}
