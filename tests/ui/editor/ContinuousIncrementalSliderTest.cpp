/*
 * Drives a slider with made-up mouse events and checks the parameter it edits, first through its
 * two mapping objects alone and then through the whole widget. A press becomes a track position,
 * the mapping in use turns that into a value, and the value is written to the parameter. A change
 * made to the parameter elsewhere comes back to the knob through the message loop, and change
 * messages arrive the same way, so the tests pump that loop before they look at either. Listeners
 * that die before the object they joined are taken off it first.
 */
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "tests/controllable/TestAudioProcessor.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/editor/EditorMouse.h"
#include "ui/editor/ContinuousIncrementalSlider.h"

#include <gtest/gtest.h>

using tvnControllableAPI::Parameter;

namespace
{
/** A float parameter with bounds, default and optional choices, owned by a controllable. */
class SliderFixture : public ::testing::Test
{
protected:
    SliderFixture () : controllable (new tvnControllableLib::BasicControllable ()) {}

    // The caller does not own the returned pointer. It stays valid for the whole test, because the
    // fixture holds the controllable and outlives the sliders a test body creates.
    Parameter* addFloat (const juce::String& name, double minimum, double defaultValue, double maximum,
                         std::initializer_list<double> choices = {})
    {
        auto* parameter = tvnControllableLib::ParameterTypeFloat::instance->createParameter (name);
        controllable->addParameter (parameter, false);
        parameter->getMinimum ()->setAsDouble (minimum);
        parameter->getMaximum ()->setAsDouble (maximum);
        for (double c : choices)
            parameter->getChoices ()->addDouble (c);
        parameter->getDefaultValue ()->setAsDouble (defaultValue);
        parameter->getValue ()->setAsDouble (defaultValue);
        return parameter;
    }

    /** A 220 x 22 slider: knob radius 10, track from x 10 to x 210. */
    std::unique_ptr<ContinuousIncrementalSlider> makeSlider (Parameter* parameter)
    {
        // A press at x lands at (x - 10) / 200 along the track, so x 60 is position 0.25 and x 160
        // is position 0.75.
        auto slider = std::make_unique<ContinuousIncrementalSlider> ();
        slider->setSize (220, 22);
        slider->setParameter (parameter);
        return slider;
    }

    // The event's position and its mouse-down position are the same, so the slider sees a plain
    // click with no drag distance. The height 11 is the middle of the 22 pixel slider.
    void press (ContinuousIncrementalSlider& slider, float x)
    {
        slider.mouseDown (sonivo::test::editorMouseAt (slider, {x, 11.0f}, {x, 11.0f}));
    }
    void release (ContinuousIncrementalSlider& slider, float x)
    {
        slider.mouseUp (sonivo::test::editorMouseAt (slider, {x, 11.0f}, {x, 11.0f}));
    }

    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> controllable;
};

/** Counts change messages once they are delivered. */
struct ChangeCounter : juce::ChangeListener
{
    // A ChangeBroadcaster delivers later, on the message loop, and folds several pending messages
    // into one call. The count therefore stays put until a test pumps messages.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** Records, when a drag ends, what the host had seen by then. */
struct EndRecorder : ContinuousIncrementalSlider::SliderListener
{
    // The log is read during the callback, so it must outlive the drag. Without one, only the
    // calls are counted.
    explicit EndRecorder (const juce::StringArray* hostLog = nullptr) : log (hostLog) {}
    void sliderDragEnded (ContinuousIncrementalSlider*) override
    {
        // The log is copied at this moment, so events that arrive after the callback cannot slip
        // into what the test compares.
        ++calls;
        if (log != nullptr)
            seenByHost = *log;
    }
    const juce::StringArray* log;
    juce::StringArray seenByHost;
    int calls = 0;
};
} // namespace

// The centred mapping is two straight lines that meet at the centre: position 0.25 is halfway from
// 0.125 to 1, which gives 0.5625, and 0.75 is halfway from 1 to 8, which gives 4.5. The plain
// mapping takes no notice of the centre: 0.5 over 2 to 6 gives 4.
TEST (SliderMapping, ContinuousMappingsPutTheDefaultMidTrackOrSpanTheWholeRange)
{
    struct Case
    {
        bool centred;
        float minimum, centre, maximum, position, value;
    };
    const Case cases[] = {
        {true, 0.125f, 1.0f, 8.0f, 0.25f, 0.5625f},
        {true, 0.125f, 1.0f, 8.0f, 0.75f, 4.5f},
        {true, 0.125f, 1.0f, 8.0f, 0.5f, 1.0f},
        {true, 0.125f, 1.0f, 8.0f, 0.0f, 0.125f},
        {true, 0.125f, 1.0f, 8.0f, 1.0f, 8.0f},
        // The plain mapping spans minimum..maximum, also when the minimum is not 0.
        {false, 2.0f, 3.0f, 6.0f, 0.5f, 4.0f},
        {false, 2.0f, 3.0f, 6.0f, 0.0f, 2.0f},
        {false, 2.0f, 3.0f, 6.0f, 1.0f, 6.0f},
        {false, 0.0f, 1.0f, 8.0f, 0.25f, 2.0f},
    };
    for (const auto& c : cases)
    {
        ContinuousIncrementalSlider::LinearModifier modifier;
        modifier.centred = c.centred;
        modifier.minimum = c.minimum;
        modifier.centreValue = c.centre;
        modifier.maximum = c.maximum;
        // Each row is checked in both directions, so the two conversions must be inverses of each
        // other.
        EXPECT_NEAR (modifier.positionToValue (c.position), c.value, 1e-6) << c.centred << " " << c.position;
        EXPECT_NEAR (modifier.valueToPosition (c.value), c.position, 1e-6) << c.centred << " " << c.value;
    }
}

TEST_F (SliderFixture, RasterStepsOverTheChoicesSpacedByAnEvenCount)
{
    // Nine choices: n = 8, the fifth at 0.5, the last at 1. Four choices: n = 4, 0.25 apart.
    auto* nine = addFloat ("nine", 0.0, 2.0, 8.0, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    auto* four = addFloat ("four", 0.0, 10.0, 40.0, {10, 20, 30, 40});
    auto* none = addFloat ("none", 0.0, 0.0, 1.0);
    auto* single = addFloat ("single", 0.0, 5.0, 9.0, {5});
    struct Case
    {
        Parameter* parameter;
        float position, value;
        float valueIn, positionOut;
    };
    // A position is multiplied by n and rounded to an index: 0.56 * 8 = 4.48 picks index 4. A
    // value goes to its nearest choice and then to index / n, so 24 finds 20 at index 1 of 4,
    // position 0.25. With no choice to return, the answer is -1.
    const Case cases[] = {
        {nine, 0.56f, 4.0f, 4.2f, 0.5f},
        {nine, 1.0f, 8.0f, 8.0f, 1.0f},
        {nine, 0.0f, 0.0f, -3.0f, 0.0f},
        {four, 0.25f, 20.0f, 24.0f, 0.25f},
        {four, 1.0f, -1.0f, 40.0f, 0.75f}, // index 4 does not exist
        {four, 0.625f, 30.0f, 15.0f, 0.0f}, // round half to even (2.5 -> 2); a tie takes the first
        {none, 0.5f, -1.0f, 3.0f, -1.0f},
        {single, 0.0f, 5.0f, 7.0f, 0.0f}, // one choice sits at the start rather than nowhere
    };
    for (const auto& c : cases)
    {
        ContinuousIncrementalSlider::RasteredModifier modifier;
        modifier.choices = c.parameter->getChoices ();
        EXPECT_FLOAT_EQ (modifier.positionToValue (c.position), c.value) << c.parameter->getName () << " " << c.position;
        EXPECT_FLOAT_EQ (modifier.valueToPosition (c.valueIn), c.positionOut) << c.parameter->getName () << " " << c.valueIn;
    }

    // Switching to raster mode writes the nearest choice back.
    nine->getValue ()->setAsDouble (5.4);
    // The value 5.4 is set before the slider exists, so it is raster mode that pulls it to the
    // choice 5, the index 5 of 8.
    auto slider = makeSlider (nine);
    slider->setRastered (true);
    EXPECT_FLOAT_EQ (slider->getPosition (), 5.0f / 8.0f);
    EXPECT_DOUBLE_EQ (nine->getValue ()->getAsDouble (), 5.0);
    // This is x 122, position 0.56, which rounds to the choice 4.
    press (*slider, 10.0f + 0.56f * 200.0f);
    EXPECT_DOUBLE_EQ (nine->getValue ()->getAsDouble (), 4.0);
}

// Presses left of x 10 or right of x 210 are held to the ends of the track. The inner rows also
// show that a new slider uses the centred mapping: position 0.25 gives 0.5625, where a straight
// line from 0.125 to 8 would give about 2.09.
TEST_F (SliderFixture, PressesMapTheTrackAndItsMarginsAndWriteTheParameter)
{
    auto* tempo = addFloat ("tempo", 0.125, 1.0, 8.0);
    auto slider = makeSlider (tempo);
    struct Case
    {
        float x, position, value;
    };
    const Case cases[] = {
        {3.0f, 0.0f, 0.125f},  // left margin
        {215.0f, 1.0f, 8.0f},  // right margin
        {60.0f, 0.25f, 0.5625f},
        {160.0f, 0.75f, 4.5f},
    };
    for (const auto& c : cases)
    {
        press (*slider, c.x);
        EXPECT_FLOAT_EQ (slider->getPosition (), c.position) << c.x;
        EXPECT_NEAR (tempo->getValue ()->getAsDouble (), c.value, 1e-5) << c.x;
        // Each gesture is closed before the next press, so no row starts inside a drag.
        release (*slider, c.x);
    }
}

TEST_F (SliderFixture, TinyMovesSendNothingAndParameterChangesAreFollowedSilently)
{
    auto* tempo = addFloat ("tempo", 0.0, 1.0, 2.0);
    auto slider = makeSlider (tempo);
    ChangeCounter counter;
    slider->addChangeListener (&counter);

    // The bounds 0 and 2 lie evenly around the default 1, so a value here is twice its position:
    // 0.75 writes 1.5.
    slider->setPosition (true, 0.5f + 0.000009f);
    slider->setPosition (true, 0.75f);
    sonivo::test::pumpMessagesFor (30);
    EXPECT_EQ (counter.count, 1);
    EXPECT_DOUBLE_EQ (tempo->getValue ()->getAsDouble (), 1.5);

    // A change made elsewhere moves the knob, without a change message and without a write.
    tempo->getValue ()->setAsDouble (0.5);
    // The knob follows only once the loop has run, hence the wait. The extra pump after it gives
    // an unwanted change message time to arrive before the count is read again.
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return slider->getPosition () == 0.25f; }));
    sonivo::test::pumpMessagesFor (30);
    EXPECT_EQ (counter.count, 1);
    EXPECT_DOUBLE_EQ (tempo->getValue ()->getAsDouble (), 0.5);

    // A double click resets to the default and writes it.
    slider->mouseDoubleClick (sonivo::test::editorMouseAt (*slider, {30.0f, 11.0f}, {30.0f, 11.0f}, false, 2));
    // The click at x 30 would map to position 0.1 and value 0.2, so reading 1 shows that the place
    // of a double click does not matter.
    EXPECT_DOUBLE_EQ (tempo->getValue ()->getAsDouble (), 1.0);
    EXPECT_FLOAT_EQ (slider->getPosition (), 0.5f);
    sonivo::test::pumpMessagesFor (30);
    EXPECT_EQ (counter.count, 2);
    // The counter is declared after the slider and so is destroyed before it. It has to leave the
    // slider's list first.
    slider->removeChangeListener (&counter);
}

TEST_F (SliderFixture, AHostSeesOneGestureBeforeTheListenersHearTheDragEnded)
{
    sonivo::test::TestAudioProcessor processor;
    sonivo::test::HostGestureLog log;
    processor.addListener (&log);
    auto* factor = addFloat ("factor", 0.0, 1.0, 2.0);
    factor->createAutomationHandle (&processor, "factor", nullptr);
    auto slider = makeSlider (factor);

    // The recorder copies the host's log when it hears that the drag ended. Finding "end 0" as the
    // last entry of that copy proves the host's gesture was already closed by then.
    EndRecorder recorder (&log.events);
    auto gone = std::make_unique<EndRecorder> ();
    slider->addListener (gone.get ());
    slider->addListener (&recorder);
    slider->addListener (&recorder); // a second registration is ignored
    gone.reset ();                   // a deleted listener is skipped

    // The press writes 0.5 at position 0.25 and the drag to x 160 writes 1.5, both within one host
    // gesture.
    press (*slider, 60.0f);
    slider->mouseDrag (sonivo::test::editorMouseAt (*slider, {160.0f, 11.0f}, {60.0f, 11.0f}, true));
    release (*slider, 160.0f);

    EXPECT_EQ (recorder.calls, 1);
    ASSERT_FALSE (recorder.seenByHost.isEmpty ());
    EXPECT_EQ (recorder.seenByHost[0], "begin 0");
    EXPECT_EQ (recorder.seenByHost[recorder.seenByHost.size () - 1], "end 0");
    EXPECT_NEAR (factor->getValue ()->getAsDouble (), 1.5, 1e-6);
    // The log dies before the processor, so it leaves the processor's list here. The parameter
    // belongs to the fixture and outlives the processor, so its handle is released while the
    // processor still exists.
    processor.removeListener (&log);
    slider.reset ();
    factor->releaseAutomationHandle ();
}

// A slider listens to one parameter at a time: taking a second one leaves the first one's list,
// and deleting the slider leaves the second's.
TEST_F (SliderFixture, ASliderLeavesTheListenerListsItJoined)
{
    auto* first = addFloat ("first", 0.0, 1.0, 2.0);
    auto* second = addFloat ("second", 0.0, 1.0, 2.0);
    auto slider = makeSlider (first);
    EXPECT_TRUE (first->hasListeners ());
    slider->setParameter (second);
    EXPECT_FALSE (first->hasListeners ());
    EXPECT_TRUE (second->hasListeners ());
    slider.reset ();
    EXPECT_FALSE (second->hasListeners ());
    second->getValue ()->setAsDouble (1.5); // nobody left to hear it
    // Pumping gives anything posted by the change a chance to run after the slider is gone.
    sonivo::test::pumpMessagesFor (30);
}
