#include "dsp/resample/CFastResample.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <cstring>
#include <new>

CFastResample::CFastResample (int channels, int frames, int mode)
    : numChannels (channels), maxFrames (frames), hermite (mode == 1)
{
    tvnfInit (-1);
}

CFastResample::~CFastResample()
{
    release();
}

void CFastResample::release()
{
    if (buffers == nullptr)
        return;
    for (int ch = 0; ch < numChannels; ++ch)
        if (buffers[ch] != nullptr)
            tvnfFree (buffers[ch]);
    tvnfFree (buffers);
    buffers = nullptr;
}

int CFastResample::init (int frames)
{
    release();
    maxFrames = frames;
    try
    {
        buffers = static_cast<float**> (tvnfMalloc (sizeof (float*) * static_cast<std::size_t> (numChannels), 16));
        for (int ch = 0; ch < numChannels; ++ch)
            buffers[ch] = nullptr;
        for (int ch = 0; ch < numChannels; ++ch)
            buffers[ch] = static_cast<float*> (
                tvnfMalloc (sizeof (float) * static_cast<std::size_t> (maxFrames + 4), 16));
    }
    catch (const std::bad_alloc&)
    {
        release();
        return tvnfErrMemory;
    }
    reset();
    return tvnfOk;
}

int CFastResample::init()
{
    return init (maxFrames);
}

void CFastResample::reset()
{
    position = 0.0;
    fraction = 0.0f;
    readPosition = 0;
    if (buffers != nullptr)
        for (int ch = 0; ch < numChannels; ++ch)
            std::memset (buffers[ch], 0, sizeof (float) * static_cast<std::size_t> (maxFrames + 4));
}

int CFastResample::getOutputCount (int numFrames, float step) const
{
    if (buffers == nullptr || numFrames < 0 || numFrames > maxFrames || ! (step > 0.0f))
        return 0;
    // The same walk as process, without the interpolation.
    int count = 0;
    double pos = position;
    for (int i = readPosition; i < numFrames; i = static_cast<int> (pos))
    {
        ++count;
        pos += step;
    }
    return count;
}

int CFastResample::process (float** in, int numFrames, float** out, float step)
{
    if (buffers == nullptr || numFrames < 0 || numFrames > maxFrames || ! (step > 0.0f))
        return 0;
    for (int ch = 0; ch < numChannels; ++ch)
        std::memmove (buffers[ch] + 4, in[ch], sizeof (float) * static_cast<std::size_t> (numFrames));

    int count = 0;
    double pos = position;
    int i = readPosition;
    float u = fraction;
    while (i < numFrames)
    {
        const float u2 = u * u;
        const float u3 = u2 * u;
        if (hermite)
        {
            const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
            const float h10 = u3 - 2.0f * u2 + u;
            const float h01 = 3.0f * u2 - 2.0f * u3;
            const float h11 = u3 - u2;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float* y = buffers[ch] + 4 + i;
                const float p0 = y[-3], p1 = y[-2], p2 = y[-1], p3 = y[0];
                out[ch][count] = h00 * p1 + h10 * 0.5f * (p2 - p0) + h01 * p2 + h11 * 0.5f * (p3 - p1);
            }
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float* y = buffers[ch] + 4 + i;
                const float p0 = y[-3], p1 = y[-2], p2 = y[-1], p3 = y[0];
                const float a0 = p3 - p2 - p0 + p1;
                const float a1 = p0 - p1 - a0;
                const float a2 = p2 - p0;
                out[ch][count] = a0 * u3 + a1 * u2 + a2 * u + p1;
            }
        }
        ++count;
        pos += step;
        i = static_cast<int> (pos);
        u = static_cast<float> (pos - i);
    }

    // Keep the last three frames (of this block and, if it was short, the previous one).
    for (int ch = 0; ch < numChannels; ++ch)
        std::memmove (buffers[ch] + 1, buffers[ch] + 1 + numFrames, 3 * sizeof (float));
    position = pos - numFrames;
    readPosition = static_cast<int> (position);
    fraction = static_cast<float> (position - readPosition);
    return count;
}
