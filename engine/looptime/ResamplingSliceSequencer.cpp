/*
 * Specialises the slice sequencer for the resampling ratio by making events that also drive the
 * resampler.
 */
#include "engine/looptime/ResamplingSliceSequencer.h"

#include "engine/looptime/SliceEvent.h"

ResamplingSliceSequencer::ResamplingSliceSequencer (Parameter* ratio,
                                                    tvnControllableAudio::AudioEventQueue& q,
                                                    SnapPairFactory& snapFactory,
                                                    tvnControllableAudio::SliceAwareResampler& r)
    : SliceSequencer (ratio, q, snapFactory), resampler (&r)
{
}

SliceSequencer::EventPtr ResamplingSliceSequencer::createSliceEvent (int index,
                                                                     Parameter* slicesParameter,
                                                                     Parameter*, double time)
{
    // The target argument goes unused because this event has no second target: it writes the ratio
    // only as the slices parameter's current value, and the sequencer's lock is shared with it by
    // reference.
    return new ResamplerSliceEvent (index, lock, slicesParameter, *resampler, time);
}
