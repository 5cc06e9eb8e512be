/*
 * Drives the lens editor with simulated mouse input and checks what a gesture leaves in a loop's
 * next range: its begin, its length and the end that follows from both. The drag tests set a
 * range, send a press, drag steps and a release, pump messages, then read the parameters back
 * through the fixture. Positions are fractions of a turn that wrap at 1.0, so an end may be
 * smaller than its begin. The last test feeds mouse events to an editor that was never bound.
 */
#include "tests/ui/editor/WavelensTestSupport.h"

using namespace sonivo::test;

namespace
{
/** Loop 0 edited, positions snapped to twentieths. */
class WavelensDrag : public WavelensFixture
{
protected:
    WavelensDrag ()
    {
        editLoopNumber (0);
        // Twenty divisions make steps of 0.05, so drag targets such as 0.4 or 0.95 sit on a snap
        // position and the results can be compared to 1.0e-9 although mouse points are floats.
        setSnapGrid (0, 20);
    }
    /** Presses at from, drags through the points and releases at the last. */
    void dragThrough (juce::Point<float> from, std::initializer_list<juce::Point<float>> points)
    {
        press (from);
        // Starting from the press point keeps the release valid when the list of points is empty.
        juce::Point<float> last = from;
        for (auto p : points)
        {
            dragTo (p);
            last = p;
        }
        release (last);
        pumpMessagesFor (30);
    }
    double begin () { return number (0, "nextBeginLoop"); }
    double length () { return number (0, "nextLoopLength"); }
    double end () { return number (0, "nextEndLoop"); }
};

TEST_F (WavelensDrag, PositionsOnTheLensMapToSnappedFractions)
{
    struct Case
    {
        double fraction;
        int divisions; // 0: no snap positions
        double expected;
    };
    const Case cases[] = {
        {0.0, 0, 0.0},          // the top
        {0.25, 0, 0.25},        // three o'clock, clockwise
        {0.5, 0, 0.5},
        {0.75, 0, 0.75},
        {0.999, 0, 0.999},      // a hair left of the top: just below a whole turn
        {0.999, 4, 0.0},        // ... which snaps to 1.0 and is reported as 0.0
        {0.125, 4, 0.0},        // a tie keeps the earlier snap position
        {0.13, 4, 0.25},
        {0.9, 4, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << c.fraction << " over " << c.divisions << " divisions");
        // With an empty snap list the raw fraction is expected back. The list is edited in place,
        // so its listeners are told by hand.
        if (c.divisions == 0)
        {
            param (0, "loopSnapTimes")->getValueList ()->clear ();
            param (0, "loopSnapTimes")->notifyListeners (false);
        }
        else
            setSnapGrid (0, c.divisions);
        // positionToFraction is given a point relative to the begin marker's top left corner,
        // while ringPoint works in the same space as the mouse points, hence the subtraction.
        const auto lensOrigin = editor->beginMarker->getPosition ().toFloat ();
        EXPECT_NEAR (editor->positionToFraction (ringPoint (c.fraction, 0.7f) - lensOrigin),
                     c.expected, 1.0e-5);
    }
}

TEST_F (WavelensDrag, TheEndHandleDraggedPastTheTopChangesOnlyTheLength)
{
    setNextRange (0, 0.2, 0.7);
    ASSERT_NEAR (end (), 0.9, 1.0e-9);
    const auto grip = handlePoint (*editor->endMarker);
    // The press lands on the marker, which hands it to the editor.
    ASSERT_EQ (editor->getComponentAt (grip.roundToInt ()), editor->endMarker);

    // The one pixel step picks the handle. The end then goes through 0.95, 0.0 and 0.05 to 0.1
    // while the begin stays at 0.2, so the length grows from 0.7 to 0.1 - 0.2 = -0.1, wrapped to
    // 0.9.
    dragThrough (grip, {grip + juce::Point<float> (1.0f, 0.0f), ringPoint (0.95, 0.95f),
                        ringPoint (0.0, 0.95f), ringPoint (0.05, 0.95f), ringPoint (0.1, 0.95f)});
    EXPECT_NEAR (length (), 0.9, 1.0e-9);
    EXPECT_NEAR (begin (), 0.2, 1.0e-9);
    EXPECT_NEAR (end (), 0.1, 1.0e-9); // derived by the engine, never written by the view
    EXPECT_EQ (editor->dragTarget, nullptr);
    // -1.0 means that no drag is under way; an editor that was never dragged holds it too.
    EXPECT_EQ (editor->lastDragFraction, -1.0);
}

TEST_F (WavelensDrag, TheBeginHandleDroppedOnTheEndGivesTheWholeRingNotAnEmptyRange)
{
    setNextRange (0, 0.2, 0.5);
    const auto grip = handlePoint (*editor->beginMarker);
    // The end stays at 0.7, so the length shrinks to 0.3 and then 0.1. On the last point begin and
    // end meet, and the difference of zero has to be stored as a full turn.
    dragThrough (grip, {grip + juce::Point<float> (1.0f, 0.0f), ringPoint (0.4, 0.95f),
                        ringPoint (0.6, 0.95f), ringPoint (0.7, 0.95f)});
    EXPECT_NEAR (begin (), 0.7, 1.0e-9);
    EXPECT_DOUBLE_EQ (length (), 1.0);
}

TEST_F (WavelensDrag, ADragAwayFromBothHandlesRotatesTheRangeAndWraps)
{
    struct Case
    {
        double begin, from, to, expectedBegin;
    };
    const Case cases[] = {
        {0.3, 0.95, 0.05, 0.4},  // moved by -0.9, wrapped from -0.6
        {0.8, 0.05, 0.95, 0.7},  // moved by +0.9, wrapped from 1.7
        {0.1, 0.6, 0.65, 0.15},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "begin " << c.begin << " from " << c.from << " to " << c.to);
        setNextRange (0, c.begin, 0.2);
        paintEditor ();
        // The first drag point repeats the press point, so the rotation is chosen before anything
        // has moved and the whole way between the two fractions counts. In the last case 0.65 -
        // 0.6 takes the begin from 0.1 to 0.15.
        dragThrough (ringPoint (c.from, 0.6f), {ringPoint (c.from, 0.6f), ringPoint (c.to, 0.6f)});
        EXPECT_NEAR (begin (), c.expectedBegin, 1.0e-6); // written in single precision
        EXPECT_NEAR (length (), 0.2, 1.0e-9);
        EXPECT_FALSE (editor->draggingRange);
    }
}

TEST_F (WavelensDrag, TheFirstDragStepChoosesTheNearerHandleOrARotation)
{
    enum Kind { rotation, beginHandle, endHandle };
    struct Case
    {
        const char* where;
        // A function rather than a point, because the handles stand elsewhere in each case: it may
        // be called only after the range is set and painted.
        std::function<juce::Point<float> ()> firstStep;
        Kind expected;
    };
    const float third = (float)editor->getWidth () / 48.0f / 3.0f;
    const Case cases[] = {
        {"far from both", [this] () { return ringPoint (0.5, 0.95f); }, rotation},
        {"next to the begin handle",
         [this, third] () { return handlePoint (*editor->beginMarker) + juce::Point<float> (third, 0.0f); },
         beginHandle},
        {"next to the end handle",
         [this, third] () { return handlePoint (*editor->endMarker) - juce::Point<float> (0.0f, third); },
         endHandle},
        // Both handles at 0.25: the radius there is equally far from both handle centres.
        {"equally far from both", [this] () { return ringPoint (0.25, 0.95f); }, endHandle},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        const bool sameSpot = std::string (c.where) == "equally far from both";
        // A length of 1.0 puts the end at 0.25 + 1.0 = 1.25, which wraps onto the begin at 0.25.
        // The other cases have their handles at 0.2 and 0.3.
        setNextRange (0, sameSpot ? 0.25 : 0.2, sameSpot ? 1.0 : 0.1);
        paintEditor ();
        const double beginBefore = begin (), lengthBefore = length ();
        const auto first = c.firstStep ();
        // The choice is made where the first drag event lands, not where the press did.
        press (first + juce::Point<float> (0.0f, 1.0f));
        dragTo (first);
        ASSERT_EQ (editor->draggingRange, c.expected == rotation);
        ASSERT_EQ (editor->dragTarget, c.expected == beginHandle ? editor->nextBeginLoop.get ()
                                       : c.expected == endHandle ? editor->nextEndLoop.get ()
                                                                 : nullptr);
        // One target serves all cases. The end handle gives a length of 0.4 (0.35 from the shared
        // spot), the begin handle moves the begin to 0.6, and the rotation from 0.5 shifts the
        // begin by 0.1 to 0.3.
        const auto target = ringPoint (0.6, 0.95f);
        dragTo (target);
        release (target);
        pumpMessagesFor (30);
        if (c.expected == endHandle)
        {
            EXPECT_NEAR (begin (), beginBefore, 1.0e-9);
        }
        else if (c.expected == beginHandle)
        {
            EXPECT_NEAR (begin (), 0.6, 1.0e-9);
        }
        else
        {
            EXPECT_NEAR (length (), lengthBefore, 1.0e-9);
        }
        // The checks above for the end handle and the rotation look at the value that must stay,
        // so they would also pass if the drag were ignored. This one demands that something moved.
        EXPECT_FALSE (begin () == beginBefore && length () == lengthBefore);
    }
}

TEST_F (WavelensDrag, AClickInTheOuterTenthMovesTheNearerHandleAndOneFurtherInDoesNothing)
{
    struct Case
    {
        double fraction;
        float radiusShare;
        double expectedBegin, expectedLength;
    };
    const Case cases[] = {
        {0.3, 0.95f, 0.3, 0.4},  // nearer the begin (0.2): the begin moves, the end stays
        {0.6, 0.95f, 0.2, 0.4},  // nearer the end (0.7): only the length changes
        {0.6, 0.91f, 0.2, 0.4},  // still inside the outer tenth
        {0.3, 0.8f, 0.2, 0.5},   // nearer the centre: nothing
        {0.6, 0.5f, 0.2, 0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << c.fraction << " at " << c.radiusShare);
        // Set again for each case, since an earlier click may have moved a handle.
        setNextRange (0, 0.2, 0.5);
        paintEditor ();
        // No drag step comes between press and release, so a change can only stem from the click.
        // In the first case the end stays at 0.7, and a begin of 0.3 leaves a length of 0.4.
        press (ringPoint (c.fraction, c.radiusShare));
        release (ringPoint (c.fraction, c.radiusShare));
        pumpMessagesFor (30);
        EXPECT_NEAR (begin (), c.expectedBegin, 1.0e-9);
        EXPECT_NEAR (length (), c.expectedLength, 1.0e-9);
    }
}

TEST_F (WavelensDrag, AfterTheNextLoopEndTheEnginePlaysTheDraggedRange)
{
    // A fatal assertion inside a helper only leaves that helper; the macro makes it end this test
    // as well.
    ASSERT_NO_FATAL_FAILURE (loadLoops ({0}));
    editLoopNumber (0);
    setSnapGrid (0, 20);
    setNextRange (0, 0.2, 0.7);
    // Stays in scope to the end of the test, because the loop must go on playing until it reaches
    // its end and takes over the new range.
    AudioCallbackThread audio (*engine->getAudioSource (), SonivoEngine::outputChannels);
    view->selectLoop (0);
    engine->getControllable ()->findParameter ("master.triggerPlayMode")->getValue ()->setAsBool (true);
    pumpMessagesFor (30);
    audio.waitForBlocks (8);
    ASSERT_TRUE (engine->getLoop (0)->isTriggered ());

    const auto grip = handlePoint (*editor->endMarker);
    dragThrough (grip, {grip + juce::Point<float> (1.0f, 0.0f), ringPoint (0.0, 0.95f),
                        ringPoint (0.1, 0.95f)});
    // Stops here if the drag itself failed, instead of waiting for a range that cannot arrive.
    ASSERT_NEAR (end (), 0.1, 1.0e-9);
    EXPECT_TRUE (pumpMessagesUntil (
        [&] {
            // These are the fractions in play, not the next ones written by the drag. They are
            // polled because the change comes at a loop end, some time after the release.
            return std::abs (number (0, "beginLoopFraction") - 0.2) < 1.0e-9
                   && std::abs (number (0, "endLoopFraction") - 0.1) < 1.0e-9;
        },
        5000));
}

TEST (WavelensUnbound, MouseInputBeforeBindingChangesNothing)
{
    WavelensComponent editor;
    editor.setBounds (0, 0, 300, 300);
    const auto now = juce::Time::getCurrentTime ();
    // One point straight above the centre and one exactly on it, where no direction can be
    // derived.
    for (const juce::Point<float> at : {juce::Point<float> (150.0f, 20.0f), juce::Point<float> (150.0f, 150.0f)})
    {
        const juce::MouseEvent e (juce::Desktop::getInstance ().getMainMouseSource (), at,
                                  juce::ModifierKeys::leftButtonModifier,
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &editor, &editor, now, at, now, 1, true);
        editor.mouseDown (e);
        editor.mouseDrag (e);
        editor.mouseUp (e);
        // Covers the other way in, a press that lands on a marker, with the event converted to the
        // marker's own coordinates.
        editor.beginMarker->mouseDown (e.getEventRelativeTo (editor.beginMarker));
        EXPECT_EQ (editor.lastDragFraction, -1.0);
        EXPECT_EQ (editor.dragTarget, nullptr);
        EXPECT_FALSE (editor.draggingRange);
    }
    editor.parameterChanged (nullptr);
    EXPECT_FALSE (editor.waveformImage.isValid ());
}
} // namespace
