#include "audiokit/core/SampleRateConverter.h"

#include "audiokit/core/HeldInputRing.h"

#include <cmath>

namespace tvnControllableAudio
{
SampleRateConverter::SampleRateConverter (juce::AudioSource* inputToUse, int channels)
    : input (inputToUse), numChannels (channels)
{
}

SampleRateConverter::~SampleRateConverter () = default;

void SampleRateConverter::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    outputRate = sampleRate;
    ratio = juce::jmax (sampleRate > 0.0 ? inputRate / sampleRate : 0.0, 0.0);
    // The input is prepared for 470 frames per 512-frame host block at 48 kHz.
    const int scaledBlock = juce::roundToInt (samplesPerBlockExpected * ratio);
    input->prepareToPlay (scaledBlock, sampleRate * ratio);

    held.setSize (numChannels, scaledBlock + 32);
    held.clear ();
    renderedChannels = numChannels;
    readHead = 0;
    heldFrames = 0;
    fraction = 0.0;
    filters.assign ((size_t)numChannels, FilterState{});
    makeLowPass ();
    bypass = ratio == 1.0;
}

void SampleRateConverter::releaseResources ()
{
    input->releaseResources ();
    held.setSize (numChannels, 0);
    heldFrames = 0;
}

void SampleRateConverter::makeLowPass ()
{
    lowPass.design (ratio);
}

int SampleRateConverter::inputFramesFor (int numSamples) const noexcept
{
    // The same steps as the output loop below: output frame m reads the frame under the
    // head and, unless it lies exactly on it, the next one.
    double offset = fraction;
    int head = 0, frames = 0;
    for (int m = 0; m < numSamples; ++m)
    {
        frames = juce::jmax (frames, head + (offset > 0.0 ? 2 : 1));
        offset += ratio;
        while (offset >= 1.0)
        {
            ++head;
            offset -= 1.0;
        }
    }
    // Going down in rate, the head may pass frames that no output frame reads; they are
    // pulled all the same, the input's time moving on with the output's.
    return juce::jmax (frames, head);
}

juce::AudioBuffer<float>& SampleRateConverter::heldWithChannels (int channels) noexcept
{
    channels = juce::jlimit (1, numChannels, channels);
    // Frames held for the channels left out until now were never rendered. (Written through
    // the pointers: the ring's own cleared mark knows nothing of what the view wrote.)
    for (int c = renderedChannels; c < channels; ++c)
    {
        juce::FloatVectorOperations::clear (held.getWritePointer (c), held.getNumSamples ());
        filters[(size_t)c] = {};
    }
    renderedChannels = channels;
    if (channels == numChannels)
        return held;
    // Pointed anew for every pull, so it follows the ring when it grows and marks the ring as
    // written. Fewer than the 32 channels a buffer keeps its pointers for: no allocation.
    heldView.setDataToReferTo (held.getArrayOfWritePointers (), channels, held.getNumSamples ());
    return heldView;
}

void SampleRateConverter::pullInput (int frames, int channels)
{
    if (frames <= heldFrames)
        return;
    if (frames > held.getNumSamples ())
        growHeldInputRing (held, numChannels, frames + 32, readHead, heldFrames); // a block longer than prepared: allocates once
    auto& target = heldWithChannels (channels);
    const int size = held.getNumSamples ();
    int end = (readHead + heldFrames) % size;
    while (heldFrames < frames)
    {
        const int count = juce::jmin (frames - heldFrames, size - end);
        input->getNextAudioBlock (juce::AudioSourceChannelInfo (&target, end, count));
        // Going down in rate, the input is filtered before the interpolation.
        if (ratio > 1.0001)
            for (int c = 0; c < target.getNumChannels (); ++c)
                lowPass.apply (target.getWritePointer (c, end), count, filters[(size_t)c]);
        heldFrames += count;
        end = (end + count) % size;
    }
}

void SampleRateConverter::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (bypass)
    {
        input->getNextAudioBlock (info);
        return;
    }
    if (info.numSamples <= 0 || held.getNumSamples () == 0)
        return;

    const int channels = juce::jmin (numChannels, info.buffer->getNumChannels ());
    if (channels <= 0)
        return;
    pullInput (inputFramesFor (info.numSamples), channels);

    interpolateFromHeldInputRing (held, info, channels, ratio, readHead, heldFrames, fraction);

    if (ratio < 0.9999)
    {
        // Going up in rate, the output is filtered after the interpolation.
        for (int c = 0; c < channels; ++c)
            lowPass.apply (info.buffer->getWritePointer (c, info.startSample), info.numSamples,
                         filters[(size_t)c]);
    }
    // Near a ratio of 1 (but not at it) the filter is left out.
}
} // namespace tvnControllableAudio
