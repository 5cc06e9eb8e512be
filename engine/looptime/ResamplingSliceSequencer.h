#pragma once

#include "audiokit/sources/SliceAwareResampler.h"
#include "engine/looptime/SliceSequencer.h"

/** The slice sequencer of the resampler's "resamplingRatio": its events
    (ResamplerSliceEvent) also restart the resampler at every slice start. Its slices list
    feeds "resamplingSliceSum".

    Lifecycle and threads: as the base; holds the loop's resampler.
*/
class ResamplingSliceSequencer : public SliceSequencer
{
public:
    ResamplingSliceSequencer (Parameter* ratio, tvnControllableAudio::AudioEventQueue& queue,
                              SnapPairFactory& snapFactory,
                              tvnControllableAudio::SliceAwareResampler& resampler);

    EventPtr createSliceEvent (int index, Parameter* slicesParameter, Parameter* target,
                               double time) override;

private:
    tvnControllableAudio::SliceAwareResampler::Ptr resampler;
};
