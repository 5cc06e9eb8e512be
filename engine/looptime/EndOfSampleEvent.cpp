/*
 * Sends a loop that has reached the end of its sample back to the start, and tells beforehand
 * whether that jump would be heard.
 */
#include "engine/looptime/EndOfSampleEvent.h"

#include "audiokit/core/AudioEventQueue.h"

EndOfSampleEvent::EndOfSampleEvent (tvnControllableAPI::Parameter* nextReadPosition,
                                    tvnControllableAPI::Parameter* totalLength,
                                    tvnControllableAPI::Parameter* sourceLooping)
    : AbstractAudioEvent (2), knowsSource (totalLength != nullptr && sourceLooping != nullptr)
{
    readPosition.attach (nextReadPosition->getValue ());
    if (knowsSource)
    {
        lengthReader.attach (totalLength->getValue ());
        loopingReader.attach (sourceLooping->getValue ());
    }
    setTime (1.0);
}

bool EndOfSampleEvent::changesAudio () const
{
    if (!knowsSource)
        return true;
    const int length = lengthReader.get ();
    // With a length of 48000, a position of 48000 or 96000 leaves remainder 0 and counts as no
    // change, while 47999 does not. The length is tested first so that an empty source never
    // divides by zero.
    return !(loopingReader.get () && length > 0 && readPosition.get () % length == 0);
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
