/*
 * Recycles a fixed set of analysis frames through one in-use flag per frame, and codes channels in
 * place so that channel 0 holds their sum. decode undoes encode only when both get the same number
 * of channels.
 */
#include "dsp/intonix/FramePool.h"

void FramePool::configure (int numFrames, int fftSize, int peakCapacity, int channels)
{
    // Replacing the array destroys the old frames, so pointers from an earlier acquire must not be
    // used after this call.
    frames.reset (new SpectralFrame[static_cast<std::size_t> (numFrames)]);
    for (int i = 0; i < numFrames; ++i)
        frames[static_cast<std::size_t> (i)].configure (fftSize, peakCapacity, channels);
    inUse.resize (numFrames);
    count = numFrames;
}

SpectralFrame* FramePool::acquire()
{
    for (int i = 0; i < count; ++i)
        if (inUse[i] == 0)
        {
            inUse[i] = 1;
            return &frames[static_cast<std::size_t> (i)];
        }
    return nullptr;
}

void FramePool::release (SpectralFrame* frame)
{
    if (frame == nullptr || count == 0)
        return;
    const auto index = frame - frames.get();
    if (index >= 0 && index < count)
        inUse[static_cast<int> (index)] = 0;
}

int FramePool::getNumInUse() const
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += inUse[i];
    return n;
}

void ChannelCoder::encode (float* const* ch, int numChannels, int numFrames)
{
    if (numChannels == 2)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const float l = ch[0][i], r = ch[1][i];
            ch[0][i] = l + r;
            ch[1][i] = l - r;
        }
    }
    else if (numChannels > 2)
    {
        // Working down from the top adds sums that are already complete: a, b, c becomes a + b +
        // c, b + c, c.
        for (int k = numChannels - 1; k >= 1; --k)
            for (int i = 0; i < numFrames; ++i)
                ch[k - 1][i] += ch[k][i];
    }
}

void ChannelCoder::decode (float* const* ch, int numChannels, int numFrames)
{
    if (numChannels == 2)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const float m = ch[0][i], s = ch[1][i];
            ch[0][i] = (m + s) * 0.5f;
            ch[1][i] = (m - s) * 0.5f;
        }
    }
    else if (numChannels > 2)
    {
        // Working upwards subtracts a neighbour that is still coded, which is what inverts the
        // sums.
        for (int k = 0; k <= numChannels - 2; ++k)
            for (int i = 0; i < numFrames; ++i)
                ch[k][i] -= ch[k + 1][i];
    }
}
