#pragma once

#include "audiokit/core/CrossfadeableSource.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tvnControllableAudio
{
/** Multiplies the audio in place by "gain" (linear, mirrored in decibels by "gainDb"), with
    a linear ramp over the first "gainRamp" samples of a block whenever the gain changes, and
    can flag clipping: with "detectClipping" on, a block peak above 1.0 sets "clipping",
    which is reset about "clipReleaseSamples" samples later (counted per block).

    The ramp length is re-read only when the target changes, so a run of blocks shorter than
    the ramp approaches the target by that fraction of the remaining distance per block.
    After restoreState the next block takes the target at once. A block applied without a ramp
    (after restoreState, or with no ramp length) also makes its gain the start of the next
    ramp, so that a later change does not step from an older gain.

    Lifecycle: reference counted (a controllable); usually a chain member through
    addFilterAudioSource, its owner holding a reference.
    Threads: no lock. getNextAudioBlock runs on the audio thread and reads the parameters'
    storage; "clipping" is written there and announced through the parameter.
*/
class GainAudioSource : public tvnControllableLib::BasicControllable,
                        public juce::AudioSource,
                        public CrossfadeableSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GainAudioSource>;

    GainAudioSource();
    ~GainAudioSource() override;

    void prepareToPlay (int, double) override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void releaseResources() override {}

    void restoreState() override;

    /** The next block takes the target at once instead of ramping to it from the gain the
        last block had: a sound that starts from silence has nothing to ramp from. Audio
        thread. */
    void jumpToTarget() noexcept
    {
        rampLength = 0;
        jump = true;
    }

    /** The gain reached by the last ramp. */
    double getCurrentGain() const noexcept { return currentGain; }

protected:
    double currentGain = 1.0;
    double lastTarget = 1.0;
    bool jump = false;
    int rampLength = 0;
    tvnControllableHandle::FloatParamDefHandle gain;
    tvnControllableHandle::FloatParamDefHandle gainDb;
    tvnControllableHandle::IntParamDefHandle gainRamp;
    tvnControllableHandle::BoolParamDefHandle detectClipping;
    tvnControllableHandle::BoolParamDefHandle clipping;
    tvnControllableHandle::IntParamDefHandle clipReleaseSamples;
    int clipHold = 0;

private:
    void detectClip (const juce::AudioSourceChannelInfo& info);

    JUCE_DECLARE_NON_COPYABLE (GainAudioSource)
};
} // namespace tvnControllableAudio
