#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tvnControllableAudio
{
/** The ring of input frames a linear-interpolating resampler holds between blocks: heldFrames
    frames from readHead on, the interpolation standing fraction of the way from the frame
    under the read head to the next. The resamplers fill their rings in their own ways (read
    ahead or not, filtered or not); making output from a ring and growing it are the same for
    all of them. No lock; only growHeldInputRing allocates. */

/** Grows the ring to size frames of channels, the held frames moving to its start. */
inline void growHeldInputRing (juce::AudioBuffer<float>& ring, int channels, int size, int& readHead,
                               int heldFrames)
{
    juce::AudioBuffer<float> larger (channels, size);
    larger.clear();
    const int old = ring.getNumSamples();
    for (int c = 0; c < juce::jmin (channels, ring.getNumChannels()) && old > 0; ++c)
        for (int i = 0; i < heldFrames; ++i)
            larger.setSample (c, i, ring.getSample (c, (readHead + i) % old));
    ring = std::move (larger);
    readHead = 0;
}

/** Fills the block's first channels with frames interpolated linearly between two held frames,
    the read position moving on by ratio input frames per output frame (also with no channel
    to fill). The held frames must cover what the block reads. */
inline void interpolateFromHeldInputRing (const juce::AudioBuffer<float>& ring,
                                          const juce::AudioSourceChannelInfo& info, int channels,
                                          double ratio, int& readHead, int& heldFrames,
                                          double& fraction) noexcept
{
    const int size = ring.getNumSamples();
    int head = readHead;
    double offset = fraction;
    for (int c = 0; c < juce::jmax (1, channels); ++c)
    {
        const float* source = ring.getReadPointer (juce::jmin (c, ring.getNumChannels() - 1));
        float* out = c < channels ? info.buffer->getWritePointer (c, info.startSample) : nullptr;
        head = readHead;
        offset = fraction;
        int next = (head + 1) % size;
        for (int m = 0; m < info.numSamples; ++m)
        {
            if (out != nullptr)
                out[m] = source[head] + (float) offset * (source[next] - source[head]);
            offset += ratio;
            while (offset >= 1.0)
            {
                if (++head >= size)
                    head = 0;
                next = (head + 1) % size;
                offset -= 1.0;
            }
        }
    }
    heldFrames -= (head - readHead + size) % size;
    readHead = head;
    fraction = offset;
}
} // namespace tvnControllableAudio
