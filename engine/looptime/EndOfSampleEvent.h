#pragma once

#include "audiokit/core/AudioEvent.h"
#include "controllable/lib/ShortcutValues.h"

/** Wraps a loop at the end of its sample: at time 1.0 it moves the loop's timeline back to 0
    and the sample source's read position to frame 0. Always active; priority 2, so at the
    sample end it follows the end-of-loop event. Given the source's length and looping flag,
    it knows when the wrap changes nothing audible (changesAudio): a looping source that has
    read exactly up to its end goes on at frame 0 by itself, so a loop over the whole sample
    plays on without a cross-fade.

    Lifecycle: reference counted; built by the loop and added to its queue.
    Threads: perform on the audio thread.
*/
class EndOfSampleEvent : public tvnControllableAudio::AbstractAudioEvent
{
public:
    /** Without the source's length and looping flag the wrap always counts as audible. */
    explicit EndOfSampleEvent (tvnControllableAPI::Parameter* nextReadPosition,
                               tvnControllableAPI::Parameter* totalLength = nullptr,
                               tvnControllableAPI::Parameter* sourceLooping = nullptr);

    juce::String describe () override;
    bool isActive () const override { return true; }
    void perform () override;

    /** False when the source loops and its read position lies on a multiple of its length
        (the timeline's move only re-times the events); true otherwise, and always without
        the length and looping flag. */
    bool changesAudio () const override;
    /** What it changes is where the source reads: as changesAudio. */
    bool movesPlayPosition () const override { return changesAudio (); }

private:
    tvnControllableLib::IntShortcutValue readPosition, lengthReader;
    tvnControllableLib::BoolShortcutValue loopingReader;
    const bool knowsSource;
};
