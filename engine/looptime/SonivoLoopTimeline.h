#pragma once

#include "audiokit/core/AudioEventTimeline.h"

/** A loop's time axis in fractions of its prepared sample: 0 is the first frame, 1 the end.
    One output frame covers ratio ÷ length of it, where length is the sample's frame count
    ("totalLength" of the sample source) and ratio the resampler's "resamplingLengthRatio"
    (how much longer the output is than the source).

    Without a sample (length below 1) the time scale and the distances are -1, advancing
    does nothing and no event lies ahead (the position never reaches one).

    Lifecycle: reference counted; built by the loop over the two parameters and given to the
    loop chain's queue.
    Threads: as the base: position changes on the audio thread; the readers are shortcut
    values, so every query is lock-free.
*/
class SonivoLoopTimeline : public tvnControllableAudio::AudioEventTimeline
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoLoopTimeline>;

    SonivoLoopTimeline (tvnControllableAPI::Parameter* lengthParameter,
                        tvnControllableAPI::Parameter* ratioParameter);

    double getTimeScale () const override;
    int samplesUntil (const double& time) const override;
    void advanceBy (const int& numSamples) override;

    /** True when time lies after the point one output frame before the position. */
    bool isAhead (const double& time) const override;

    /** The loop's rules are the scaled ones over "totalLength" and the resampling ratio. */
    bool getScaledMeasure (ScaledMeasure& measure) const noexcept override;

private:
    tvnControllableLib::IntShortcutValue lengthValue;
    tvnControllableLib::FloatShortcutValue ratioValue;
};
