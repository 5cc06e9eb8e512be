/*
 * Pulls input frames into a ring, reads them back at a fractional position, and low-passes either
 * the frames going in or the samples coming out, depending on the ratio. A block first tops the
 * ring up to the count it needs, then interpolates from it, and frames left over stay held for the
 * next block. Read position, held count, fraction and filter history therefore carry across
 * blocks, and saving, restoring and dropping work on that shared state. prepareToPlay belongs
 * before rendering, as it sizes the ring and designs the filter for the current ratio.
 */
#include "audiokit/sources/InterpolatingResampler.h"

#include "audiokit/core/HeldInputRing.h"

#include <algorithm>
#include <cmath>

namespace tvnControllableAudio
{
InterpolatingResampler::InterpolatingResampler (juce::AudioSource* inputSource, int channels)
    : input (inputSource), numChannels (channels),
      filters ((size_t) channels)
{
    jassert (input != nullptr);
    saved.filters.resize ((size_t) channels);
}

InterpolatingResampler::~InterpolatingResampler() = default;

void InterpolatingResampler::setResamplingRatio (double samplesInPerOutputSample) noexcept
{
    // At ratio 0 a block still asks for round(0) + 3 = 3 held frames; the clamp keeps the frame
    // count from going negative.
    ratio = juce::jmax (0.0, samplesInPerOutputSample);
}

void InterpolatingResampler::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const int scaledBlockSize = juce::roundToInt (samplesPerBlockExpected * ratio);
    input->prepareToPlay (scaledBlockSize, sampleRate * ratio);
    // The 32 spare frames cover the 3 read ahead and the margin of 8 in getNextAudioBlock: 512
    // samples at ratio 1.5 give 768 + 32 = 800, while the block asks for 768 + 3 + 8 = 779, so the
    // ring does not grow.
    held.setSize (numChannels, scaledBlockSize + 32);
    held.clear();
    saved.frames.setSize (numChannels, held.getNumSamples());
    makeLowPass (ratio);
    lastRatio = ratio;
    flushBuffers();
}

void InterpolatingResampler::releaseResources()
{
    input->releaseResources();
    held.setSize (numChannels, 0);
    saved.frames.setSize (numChannels, 0);
    heldFrames = 0;
}

void InterpolatingResampler::flushBuffers() noexcept
{
    // The frames' contents do not matter once none is held: nothing is read before it is
    // pulled again.
    readHead = 0;
    heldFrames = 0;
    fraction = 0.0;
    for (auto& f : filters)
        f = {};
    restFilterOnNextFrame = false;
}

void InterpolatingResampler::dropHeldInput() noexcept
{
    heldFrames = 0;
    fraction = 0.0;
    // The filter has seen the frames read ahead (thinning) or the audio before the jump
    // (thickening): it starts again at rest on the first frame of the new place.
    restFilterOnNextFrame = true;
}

void InterpolatingResampler::restFilterOn (const float* const* frames, int channels) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        // Past inputs and outputs take the same value, so the filter goes on as if the channel had
        // already stood at v; a first frame of 0.3 is not approached from 0.
        const double v = frames[c][0];
        filters[(size_t) c] = { v, v, v, v };
    }
    restFilterOnNextFrame = false;
}

void InterpolatingResampler::saveState() noexcept
{
    const int size = held.getNumSamples();
    saved.heldFrames = juce::jmin (heldFrames, saved.frames.getNumSamples());
    for (int c = 0; c < numChannels && size > 0; ++c)
    {
        // Unrolls the ring into a straight run: with 800 frames, the read head at 798 and 3 held,
        // 2 come from the end and 1 from index 0.
        const int first = juce::jmin (saved.heldFrames, size - readHead);
        saved.frames.copyFrom (c, 0, held, c, readHead, first);
        if (first < saved.heldFrames)
            saved.frames.copyFrom (c, first, held, c, 0, saved.heldFrames - first);
    }
    saved.fraction = fraction;
    // The ratio itself is not saved: if it has changed by the time of the restore, the restored
    // lastRatio differs from it and the next block designs the filter again.
    saved.lastRatio = lastRatio;
    saved.filters = filters; // same sizes: no allocation
    saved.restFilterOnNextFrame = restFilterOnNextFrame;
    saved.lowPass = lowPass;
}

void InterpolatingResampler::restoreState() noexcept
{
    if (held.getNumSamples() < saved.heldFrames)
        return; // released meanwhile
    for (int c = 0; c < numChannels; ++c)
        held.copyFrom (c, 0, saved.frames, c, 0, saved.heldFrames);
    // The saved run begins at its first held frame, so the head goes to 0 wherever it stood when
    // saving.
    readHead = 0;
    heldFrames = saved.heldFrames;
    fraction = saved.fraction;
    lastRatio = saved.lastRatio;
    filters = saved.filters;
    restFilterOnNextFrame = saved.restFilterOnNextFrame;
    lowPass = saved.lowPass;
}

void InterpolatingResampler::makeLowPass (double frequencyRatio) noexcept
{
    lowPass.design (frequencyRatio);
}

void InterpolatingResampler::ensureRoom (int frames)
{
    if (held.getNumSamples() >= frames)
        return;
    growHeldInputRing (held, numChannels, frames, readHead, heldFrames);
    // Keeps the content, because the ring can grow between saveState and restoreState, while the
    // saved frames are still needed.
    saved.frames.setSize (numChannels, frames, true);
}

void InterpolatingResampler::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // One copy serves the whole block, so the filter design, the frame count and the choice of
    // filter position agree.
    const double localRatio = ratio;
    if (lastRatio != localRatio)
    {
        makeLowPass (localRatio);
        lastRatio = localRatio;
    }

    const int framesNeeded = juce::roundToInt (info.numSamples * localRatio) + 3;
    // Also gives a released ring at least 3 + 8 = 11 frames again, so the modulo below does not
    // divide by zero.
    ensureRoom (framesNeeded + 8);
    const int size = held.getNumSamples();
    const int channels = juce::jmin (numChannels, info.buffer->getNumChannels());

    int end = (readHead + heldFrames) % size;
    while (framesNeeded > heldFrames)
    {
        // A pull stops at the ring's end and the loop continues from index 0: with size 800, end
        // 103 and 768 frames missing, it takes 697 and then 71.
        const int count = juce::jmin (framesNeeded - heldFrames, size - end);
        input->getNextAudioBlock (juce::AudioSourceChannelInfo (&held, end, count));
        // Thinning the input: it is filtered before the interpolation.
        if (localRatio > 1.0001)
        {
            if (restFilterOnNextFrame && count > 0)
            {
                // With one channel there is no channel 1, so the second pointer falls back on
                // channel 0.
                const float* firsts[2] = { held.getReadPointer (0, end),
                                           held.getReadPointer (juce::jmin (1, numChannels - 1), end) };
                restFilterOn (firsts, juce::jmin (channels, 2));
            }
            for (int c = 0; c < channels; ++c)
                lowPass.apply (held.getWritePointer (c, end), count, filters[(size_t) c]);
        }
        heldFrames += count;
        end = (end + count) % size;
    }

    interpolateFromHeldInputRing (held, info, channels, localRatio, readHead, heldFrames, fraction);

    if (localRatio < 0.9999)
    {
        // Thickening the input: the output is filtered after the interpolation.
        if (restFilterOnNextFrame && info.numSamples > 0)
        {
            const float* firsts[2] = { info.buffer->getReadPointer (0, info.startSample),
                                       info.buffer->getReadPointer (juce::jmin (1, channels - 1), info.startSample) };
            restFilterOn (firsts, juce::jmin (channels, 2));
        }
        for (int c = 0; c < channels; ++c)
            lowPass.apply (info.buffer->getWritePointer (c, info.startSample), info.numSamples, filters[(size_t) c]);
    }
    else if (localRatio <= 1.0001 && info.numSamples > 0)
    {
        restFilterOnNextFrame = false;
        // Where the filter is not applied, its history follows the output, so that it starts
        // without a step once it is.
        for (int c = 0; c < channels; ++c)
        {
            const float* last = info.buffer->getReadPointer (c, info.startSample + info.numSamples - 1);
            auto& f = filters[(size_t) c];
            if (info.numSamples > 1)
            {
                f.y2 = f.x2 = *(last - 1);
            }
            else
            {
                // A one-frame block has no earlier output to read, so the previous values move
                // back one place; this must happen before y1 and x1 are overwritten below.
                f.y2 = f.y1;
                f.x2 = f.x1;
            }
            f.y1 = f.x1 = *last;
        }
    }
}
} // namespace tvnControllableAudio
