#pragma once

#include "audiokit/core/AudioEvent.h"
#include "controllable/lib/ShortcutValues.h"

/** Wraps a loop at the end of its sample: at time 1.0 it moves the loop's timeline back to 0
    and the sample source's read position to frame 0. Always active; priority 2, so at the
    sample end it follows the end-of-loop event.

    Lifecycle: reference counted; built by the loop and added to its queue.
    Threads: perform on the audio thread.
*/
class EndOfSampleEvent : public tvnControllableAudio::AbstractAudioEvent
{
public:
    explicit EndOfSampleEvent (tvnControllableAPI::Parameter* nextReadPosition);

    juce::String describe () override;
    bool isActive () const override { return true; }
    void perform () override;

private:
    tvnControllableLib::IntShortcutValue readPosition;
};
