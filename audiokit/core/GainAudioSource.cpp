/*
 * Scales a block in place by a target gain read once per block, moving there by a linear ramp, at
 * once after a jump, or flat when there is no ramp length. The gain reached is carried to the next
 * block as the start of its ramp. The scaled result is then measured for clipping if detection is
 * on. Parameter values are read straight from their atomic storage, so rendering takes no lock.
 */
#include "audiokit/core/GainAudioSource.h"

#include "audiokit/core/GainDbValueConverter.h"
#include "controllable/lib/LogarithmicValueModifier.h"

#include <cmath>

namespace tvnControllableAudio
{
namespace
{
tvnControllableAPI::ParameterDef* mirrorInDecibels (tvnControllableAPI::ParameterDef* linear)
{
    auto* mirror = dynamic_cast<tvnControllableAPI::ParameterDef*> (linear->createForwardingParameter ("gainDb", nullptr));
    jassert (mirror != nullptr);
    mirror->setModifier (new tvnControllableLib::LogarithmicValueModifier (10.0, 20.0, 1.0));
    mirror->setConverter (new GainDbValueConverter());
    return mirror;
}
} // namespace

// The decibel mirror is built from gain.def, so gain has to stay declared before gainDb in the
// class.
GainAudioSource::GainAudioSource()
    : gain ("gain"),
      gainDb (mirrorInDecibels (gain.def)),
      gainRamp ("gainRamp"),
      detectClipping ("detectClipping"),
      clipping ("clipping"),
      clipReleaseSamples ("clipReleaseSamples")
{
    gain.defaultValue.set (1.0);
    gain.minimum.set (0.0);
    gain.maximum.set (2.0);
    gainRamp.defaultValue.set (50);
    gainRamp.minimum.set (0);
    gainRamp.maximum.set (7000);
    detectClipping.defaultValue.set (false);
    clipping.defaultValue.set (false);
    clipReleaseSamples.defaultValue.set (44100);
    clipReleaseSamples.minimum.set (0);
    clipReleaseSamples.maximum.set (2646000);

    addParameter (gain.def, false);
    addParameter (gainDb.def, true);
    addParameter (gainRamp.def, true);
    addParameter (detectClipping.def, true);
    addParameter (clipping.def, true);
    addParameter (clipReleaseSamples.def, true);
}

GainAudioSource::~GainAudioSource() = default;

void GainAudioSource::restoreState()
{
    jumpToTarget();
}

void GainAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& out = *info.buffer;
    const int start = info.startSample;
    const int n = info.numSamples;
    const double target = gain.direct->load (std::memory_order_relaxed);

    if (target != lastTarget || std::isnan (target))
    {
        rampLength = gainRamp.direct->load (std::memory_order_relaxed);
        lastTarget = target;
    }

    // The jump overrides a ramp length loaded just above. The length stays 0 afterwards, so later
    // blocks are also applied flat until the target changes.
    if (jump)
    {
        rampLength = 0;
        jump = false;
        out.applyGain (start, n, (float) target);
        currentGain = target;
    }
    else if (rampLength <= 0 || crossfadeRendering)
    {
        out.applyGain (start, n, (float) target);
        // The next ramp starts from the gain the audio really got; a cross-fade pre-render of
        // the old state leaves the state alone.
        if (! crossfadeRendering)
            currentGain = target;
    }
    else if (n > 0)
    {
        const int k = juce::jmin (n, rampLength);
        // From gain 1.0 to target 0.0 with a ramp of 1000, a block of 250 ends at 0.75 and the
        // next at 0.5625. With a ramp of 50 and a block of 64, k is 50, the target is reached
        // exactly and the last 14 samples get it flat.
        const double end = k >= rampLength ? target : currentGain + ((double) k / rampLength) * (target - currentGain);
        if (! out.hasBeenCleared())
        {
            // applyGainRamp steps by (end - start) / k in single precision.
            for (int c = 0; c < out.getNumChannels(); ++c)
                out.applyGainRamp (c, start, k, (float) currentGain, (float) end);
            if (n > k)
                out.applyGain (start + k, n - k, (float) end);
        }
        // Advances for a cleared buffer too, so the ramp keeps its timing through silence.
        currentGain = end;
    }

    // A cross-fade pre-render must neither raise the flag nor use up its hold time.
    if (crossfadeRendering || ! detectClipping.direct->load (std::memory_order_relaxed))
        return;
    detectClip (info);
}

// Raises the flag on the first block that peaks above 1.0 and counts the hold down from the block
// after it. With a hold of 44100 and blocks of 512, the flag drops in the 87th following block.
// Further peaks while the flag is up do not restart the count. Listeners are told only when the
// flag changes.
void GainAudioSource::detectClip (const juce::AudioSourceChannelInfo& info)
{
    auto& out = *info.buffer;
    float peak = 0.0f;
    if (! out.hasBeenCleared() && info.numSamples > 0)
        for (int c = 0; c < out.getNumChannels(); ++c)
            peak = juce::jmax (peak, out.getMagnitude (c, info.startSample, info.numSamples));

    auto& flag = *clipping.direct;
    if (peak > 1.0f && ! flag.load (std::memory_order_relaxed))
    {
        flag.store (true, std::memory_order_relaxed);
        clipHold = clipReleaseSamples.direct->load (std::memory_order_relaxed);
        clipping.def->notifyListeners (false);
        return;
    }
    if (clipHold > 0)
    {
        clipHold -= info.numSamples;
        if (clipHold <= 0)
        {
            flag.store (false, std::memory_order_relaxed);
            clipHold = 0;
            clipping.def->notifyListeners (false);
        }
    }
}
} // namespace tvnControllableAudio
