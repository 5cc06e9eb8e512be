#include "engine/looptime/EndOfSampleEvent.h"

#include "audiokit/core/AudioEventQueue.h"

EndOfSampleEvent::EndOfSampleEvent (tvnControllableAPI::Parameter* nextReadPosition)
    : AbstractAudioEvent (2)
{
    readPosition.attach (nextReadPosition->getValue ());
    setTime (1.0);
}

juce::String EndOfSampleEvent::describe ()
{
    return "EndOfSampleEvent (Priority=" + juce::String (getPriority ()) + ")";
}

void EndOfSampleEvent::perform ()
{
    if (auto* queue = getQueue ())
        queue->getTimeline ()->setPosition (0.0);
    readPosition.set (0);
}
