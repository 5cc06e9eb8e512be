/*
 * Ends playback at the loop end when looping is off. The event sits at the end fraction and
 * follows it through a synchronous listener. When fired, it switches the trigger and playing flags
 * off and puts the read position back at the loop begin, provided the loop has rendered at least
 * one frame.
 */
#include "engine/looptime/SingleShotEndEvent.h"

#include <cmath>

SingleShotEndEvent::SingleShotEndEvent (LoopTimeHost& loopToUse, EndOfLoopEvent& endOfLoop,
                                        Parameter* trigger, Parameter* playing,
                                        Parameter* nextReadPosition, Parameter* totalLength)
    : AbstractAudioEvent (3), loop (loopToUse), endLoopFraction (endOfLoop.endLoopFraction.def)
{
    triggerWriter.attach (trigger->getValue ());
    playingWriter.attach (playing->getValue ());
    loopingReader.attach (endOfLoop.loopingEnabled.def->getValue ());
    beginReader.attach (endOfLoop.beginLoopFraction.def->getValue ());
    endReader.attach (endLoopFraction->getValue ());
    positionWriter.attach (nextReadPosition->getValue ());
    lengthReader.attach (totalLength->getValue ());
    // The time is set once by hand, since the listener added next only reports later changes.
    setTime (endReader.get ());
    endLoopFraction->addListener (this, true);
}

SingleShotEndEvent::~SingleShotEndEvent ()
{
    endLoopFraction->removeListener (this, true);
}

juce::String SingleShotEndEvent::describe ()
{
    return "SingleShotEndEvent (Priority=" + juce::String (getPriority ()) + ")";
}

bool SingleShotEndEvent::isActive () const
{
    return !loopingReader.get ();
}

bool SingleShotEndEvent::stops () const
{
    // The frame count matters when begin and end meet or a trigger lands on the end: with 0 frames
    // played the loop goes on.
    return !loopingReader.get () && loop.samplesPlayedInLoop ().load () > 0;
}

bool SingleShotEndEvent::movesPlayPosition () const
{
    return stops ();
}

void SingleShotEndEvent::perform ()
{
    // Being active only means that looping is off, so the frame count still has to be checked
    // here.
    if (!stops ())
        return;
    triggerWriter.set (false);
    playingWriter.set (false);
    // The begin is a fraction of the sample: 0.25 of 88200 frames gives frame 22050. The position
    // is written only if it differs.
    const int frame = (int)std::nearbyint (beginReader.get () * (double)lengthReader.get ());
    if (frame != positionWriter.get ())
        positionWriter.set (frame);
}

void SingleShotEndEvent::parameterChanged (const Parameter::Ptr&)
{
    setTime (endReader.get ());
}
