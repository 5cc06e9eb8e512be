#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sonivo::test
{
/** Mouse events delivered straight to an editor widget: a press at a point, then moves of a
    gesture that began there. */
inline juce::MouseEvent editorMouseAt (juce::Component& component, juce::Point<float> at,
                                       juce::Point<float> downAt, bool dragged = false, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime ();
    return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downAt, now, clicks, dragged);
}

/** A whole gesture: press at from, drags through every point of path, release at the last. */
inline void editorDrag (juce::Component& component, juce::Point<float> from,
                        std::initializer_list<juce::Point<float>> path)
{
    component.mouseDown (editorMouseAt (component, from, from));
    auto last = from;
    for (auto p : path)
    {
        component.mouseDrag (editorMouseAt (component, p, from, true));
        last = p;
    }
    component.mouseUp (editorMouseAt (component, last, from, path.size () > 0));
}

/** Records a processor's host gestures and value changes in order: "begin <index>",
    "value <index>", "end <index>". */
class HostGestureLog : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (events.isEmpty () || events[events.size () - 1] != "value " + juce::String (index))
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

    /** The kinds ("begin", "value", "end") heard on one index, in order, repeats of a kind
        told once. */
    juce::StringArray heardOn (int index) const
    {
        juce::StringArray out;
        const auto tag = " " + juce::String (index);
        for (const auto& e : events)
        {
            const auto kind = e.upToFirstOccurrenceOf (" ", false, false);
            if (e.endsWith (tag) && (out.isEmpty () || out[out.size () - 1] != kind))
                out.add (kind);
        }
        return out;
    }

    juce::StringArray events;
};
} // namespace sonivo::test
