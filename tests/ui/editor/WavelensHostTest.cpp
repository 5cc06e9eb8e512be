/*
 * Checks that a mouse drag on the lens reaches a plugin host as well-formed automation. The
 * fixture builds a player processor, takes the lens editor from its main component and registers a
 * recorder that turns the processor's callbacks into a list of texts. The test performs three
 * kinds of drag with simulated mouse events, and a checker then walks the list to confirm that
 * gestures on the begin and length parameters are paired and enclose their values.
 */
#include "tests/plugin/PluginTestSupport.h"
#include "tests/ui/editor/WavelensTestSupport.h"

using namespace sonivo::test;

namespace
{
/** What the host hears from the processor, in order. */
class HostRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // The new value is dropped, since the checks need only the order of events and the
        // parameter index.
        events.add ("value " + juce::String (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }
    juce::StringArray events;
};

/** Checks that the gestures on host index are balanced and every value lies inside one. */
void expectBalanced (const juce::StringArray& events, int index, bool expectValues)
{
    // Whole texts are compared, so events of index 1 cannot be mistaken for those of index 18.
    const auto tag = " " + juce::String (index);
    int open = 0, values = 0;
    for (const auto& e : events)
    {
        // The begin test looks at the count before it rises and the end test at the count after it
        // falls, so both expect 0. For "begin 18, value 18, end 18" the count goes 0, 1, 0.
        if (e == "begin" + tag)
            EXPECT_EQ (open++, 0) << "nested begin on " << index;
        else if (e == "end" + tag)
            EXPECT_EQ (--open, 0) << "end without begin on " << index;
        else if (e == "value" + tag)
        {
            EXPECT_EQ (open, 1) << "value outside a gesture on " << index;
            ++values;
        }
    }
    EXPECT_EQ (open, 0) << index;
    // Works both ways: with expectValues false a single value on this index is a failure.
    EXPECT_EQ (values > 0, expectValues) << index;
}

class WavelensHost : public ::testing::Test
{
protected:
    WavelensHost ()
    {
        main = processor->getPlayerInstance ().gui->mainComponent;
        editor = dynamic_cast<WavelensComponent*> (main->wavelensScreen->getEditor ());
        main->setSize (1176, 785);
        main->addToDesktop (0);
        main->setVisible (true);
        engine ().getControllable ()->findParameter ("editLoopIndex")->getValue ()->setAsInt (loop);
        auto* snaps = loopParameter ("loopSnapTimes")->getValueList ();
        snaps->clear ();
        // Both ends are included, which makes 21 positions from 0.0 to 1.0 in steps of 0.05.
        for (int k = 0; k <= 20; ++k)
            snaps->addDouble (k / 20.0);
        pumpMessagesFor (30);
        // Registered last, so that the changes made during setup are not recorded.
        processor->addListener (&host);
    }
    ~WavelensHost () override
    {
        // The recorder is declared after the processor and therefore destroyed before it, so it
        // has to be unregistered first.
        processor->removeListener (&host);
        // The mouse source belongs to the desktop and outlives this fixture. If a test stopped
        // with the button held, an event without buttons ends the drag while the window still
        // exists.
        if (juce::Desktop::getInstance ().getMainMouseSource ().isDragging ())
            sendLensMouse (*main, *editor, eventTime, {0.0f, 0.0f}, {});
        main->removeFromDesktop ();
    }
    SonivoEngine& engine () { return processor->getEngine (); }
    tvnControllableAPI::Parameter* loopParameter (const juce::String& name)
    {
        return engine ().getLoop (loop)->getControllable ()->findParameter (name);
    }

    static constexpr int loop = 2; // host indexes 18 (begin) and 19 (length)
    std::unique_ptr<SonivoPluginProcessor> processor = makePlayerProcessor ();
    SonivoMainComponent* main = nullptr;
    WavelensComponent* editor = nullptr;
    HostRecorder host;
    juce::int64 eventTime = juce::Time::currentTimeMillis ();
};

TEST_F (WavelensHost, EveryDragReachesTheHostAsBalancedGesturesAroundItsValues)
{
    enum Grip { endHandle, beginHandle, rotation };
    struct Case
    {
        const char* name;
        Grip grip;
        bool beginValues, lengthValues;
    };
    const Case cases[] = {
        {"end handle", endHandle, false, true},
        {"begin handle", beginHandle, true, true},
        {"rotation", rotation, true, false},
    };
    // Host parameters are spaced nine to a loop here, with the begin first and the length right
    // after it.
    const int beginIndex = loop * 9, lengthIndex = loop * 9 + 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loopParameter ("nextBeginLoop")->getValue ()->setAsDouble (0.2);
        loopParameter ("nextLoopLength")->getValue ()->setAsDouble (0.7);
        pumpMessagesFor (30);
        // Cleared after the pump, so that the writes resetting the range do not count as values
        // outside a gesture.
        host.events.clear ();

        juce::Point<float> from;
        if (c.grip == rotation)
            from = lensRingPoint (*editor, 0.5, 0.6f);
        else
            from = lensHandlePoint (*editor, c.grip == endHandle ? *editor->endMarker : *editor->beginMarker);
        sendLensMouse (*main, *editor, eventTime, from, juce::ModifierKeys::leftButtonModifier);
        sendLensMouse (*main, *editor, eventTime, from + juce::Point<float> (1.0f, 0.0f),
                       juce::ModifierKeys::leftButtonModifier);
        // From a range of 0.2 to 0.9, the end handle finishes with a length of 0.45. The begin
        // handle finishes at 0.65 with a length of 0.25, which is why it reports both parameters.
        // The rotation from 0.5 only moves the begin, to 0.35.
        for (auto f : {0.55, 0.6, 0.65})
            sendLensMouse (*main, *editor, eventTime, lensRingPoint (*editor, f, c.grip == rotation ? 0.6f : 0.95f),
                           juce::ModifierKeys::leftButtonModifier);
        sendLensMouse (*main, *editor, eventTime, lensRingPoint (*editor, 0.65, 0.6f), {});
        pumpMessagesFor (30);

        SCOPED_TRACE (host.events.joinIntoString (", "));
        expectBalanced (host.events, beginIndex, c.beginValues);
        expectBalanced (host.events, lengthIndex, c.lengthValues);
        // expectBalanced also accepts a gesture without values, or none at all. These two lines
        // settle which parameters may open one.
        EXPECT_EQ (host.events.contains ("begin " + juce::String (beginIndex)), c.grip != endHandle);
        EXPECT_EQ (host.events.contains ("begin " + juce::String (lengthIndex)), c.grip != rotation);
    }
}
} // namespace
