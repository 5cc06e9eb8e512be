#pragma once

#include "engine/looptime/SliceSequencer.h"

/** The slice sequencer of the sample source's "reverse" flag: one reverse flag per slice.
    Its events (ReverseSliceEvent, priority 1) move the read position when playback enters or
    leaves a reversed slice. A new slice count repeats or thins the flags like the base, but
    reports the rewritten list without postponing.

    Lifecycle and threads: as the base. It has no combiner: its events write "reverse"
    themselves.
*/
class ReverseSliceSequencer : public SliceSequencer
{
public:
    ReverseSliceSequencer (Parameter* reverse, tvnControllableAudio::AudioEventQueue& queue,
                           SnapPairFactory& snapFactory, Parameter* totalLength,
                           Parameter* nextReadPosition);

    void updateSliceValues () override;
    EventPtr createSliceEvent (int index, Parameter* slicesParameter, Parameter* target,
                               double time) override;

    /** The current flag and "reverse" are both off: the loop plays forward. Reads their
        storage without the lock; audio thread. */
    bool playsForward () const noexcept
    {
        return !boolSlicesWriter.get () && !boolTargetWriter.get ();
    }

private:
    Parameter::Ptr totalLength, nextReadPosition;
};
