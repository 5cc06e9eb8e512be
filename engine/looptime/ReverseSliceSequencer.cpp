/*
 * Keeps one reverse flag per slice and makes the events that apply them. The length and read
 * position parameters are only held here, to be passed on to each event.
 */
#include "engine/looptime/ReverseSliceSequencer.h"

#include "engine/looptime/SliceEvent.h"

ReverseSliceSequencer::ReverseSliceSequencer (Parameter* reverse,
                                              tvnControllableAudio::AudioEventQueue& q,
                                              SnapPairFactory& snapFactory, Parameter* length,
                                              Parameter* position)
    : SliceSequencer (reverse, q, snapFactory), totalLength (length), nextReadPosition (position)
{
}

void ReverseSliceSequencer::updateSliceValues ()
{
    const juce::ScopedLock sl (lock);
    // The times are the slice boundaries, so 5 times make 4 slices. An empty list gives -1 and
    // leaves the flags as they are.
    const int m = snapTimes->getValueList ()->size () - 1;
    if (m >= 0 && m != slices->getValueList ()->size ())
        respreadValues (m);
    // Listeners are told even when the count already matched and no flag was rewritten.
    slices->notifyListeners (false);
}

SliceSequencer::EventPtr ReverseSliceSequencer::createSliceEvent (int index,
                                                                  Parameter* slicesParameter,
                                                                  Parameter* targetParameter,
                                                                  double time)
{
    // The event keeps a reference to the lock, not a copy, so it must not be used after this
    // sequencer is gone.
    return new ReverseSliceEvent (index, lock, slicesParameter, targetParameter, totalLength.get (),
                                  nextReadPosition.get (), time);
}
