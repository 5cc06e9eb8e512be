#include "audiokit/sources/Resampler.h"

#include "controllable/lib/LogarithmicValueModifier.h"

#include <cmath>

namespace tvnControllableAudio
{
Resampler::Resampler() : ratio ("resamplingRatio"), linear ("resamplingLinear")
{
    ratio.defaultValue.set (1.0);
    ratio.minimum.set (minimumRatio);
    ratio.maximum.set (maximumRatio);
    for (double choice : {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0, 1.5, 2.0, 3.0, 4.0})
        ratio.choices.add (choice);

    linear.defaultValue.assign (ratio.defaultValue);
    linear.value.assign (ratio.value);
    linear.minimum.assign (ratio.minimum);
    linear.maximum.assign (ratio.maximum);
    linear.def->setModifier (new tvnControllableLib::LogarithmicValueModifier (32.0, 1.0, 1.0));

    addParameter (ratio.def, false);
    addParameter (linear.def, true);
}

Resampler::~Resampler() = default;

void Resampler::prepareForAnyRatio (InterpolatingResampler& source, int samplesPerBlock,
                                    double sampleRate)
{
    // The source sizes its held input for the ratio it has at prepare and grows it
    // (allocating) in a block that needs more: size it for the largest ratio at ratio 1, then
    // restore.
    const double current = source.getResamplingRatio();
    source.setResamplingRatio (1.0);
    source.prepareToPlay (juce::jmax (8192, juce::roundToInt (samplesPerBlock * maximumRatio) + 64),
                          sampleRate);
    source.setResamplingRatio (current);
}

void Resampler::inputChanged (AudioSourceChain*, AudioSourceProvider*,
                              AudioSourceProvider* newInput)
{
    auto* source = newInput != nullptr ? newInput->getAudioSource() : nullptr;
    if (source != nullptr && source == lastInputSource)
        return;

    std::unique_ptr<InterpolatingResampler> replacement;
    if (source != nullptr)
    {
        const double current =
            resamplingSource != nullptr ? resamplingSource->getResamplingRatio() : 1.0;
        replacement = std::make_unique<InterpolatingResampler> (source, 2);
        replacement->setResamplingRatio (juce::jlimit (minimumRatio, maximumRatio, current));
        prepareForAnyRatio (*replacement, 128, 44100.0);
    }
    lastInputSource = source;
    {
        const juce::ScopedLock sl (lock);
        std::swap (resamplingSource, replacement);
    }
    // The previous source is deleted here, outside the lock.
}

void Resampler::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const juce::ScopedLock sl (lock);
    if (resamplingSource != nullptr)
        prepareForAnyRatio (*resamplingSource, samplesPerBlockExpected, sampleRate);
}

void Resampler::releaseResources()
{
    const juce::ScopedLock sl (lock);
    if (resamplingSource != nullptr)
        resamplingSource->releaseResources();
}

void Resampler::forgetHistory()
{
    // Passing through at ratio 1, the resampling source holds nothing: it was flushed when
    // the pass-through began and has not run since.
    if (bypassing)
        return;
    const juce::ScopedLock sl (lock);
    if (resamplingSource != nullptr)
        resamplingSource->flushBuffers();
}

void Resampler::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock sl (lock);
    renderBlock (info);
}

void Resampler::renderBlock (const juce::AudioSourceChannelInfo& info)
{
    if (resamplingSource == nullptr)
    {
        info.clearActiveBufferRegion();
        return;
    }
    // The parameter's bounds keep the ratio inside them; a NaN plays at the original speed.
    const double r = getRatio();
    const double used = std::isnan (r) ? 1.0 : juce::jlimit (minimumRatio, maximumRatio, r);
    if (used == 1.0 && lastInputSource != nullptr)
    {
        // At the original speed the input passes straight through: the resampling source
        // would play its few frames of read-ahead after the input's position was moved (a
        // loop end, a slice start), repeating audio from before the jump.
        if (! bypassing)
            resamplingSource->flushBuffers();
        bypassing = true;
        lastInputSource->getNextAudioBlock (info);
        return;
    }
    bypassing = false;
    resamplingSource->setResamplingRatio (used);
    resamplingSource->getNextAudioBlock (info);
}
} // namespace tvnControllableAudio
