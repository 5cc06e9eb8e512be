#include "dsp/resample/CFastResample.h"

#include "dsp/basics/tvnfBessel.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
/** The dot product of the eight taps with eight frames, in four-lane vectors (a GCC and
    Clang extension that every target of theirs lowers to its SIMD or to scalar code): as a
    plain loop the compiler kept the products in one scalar chain, half again as many
    instructions as the four-point interpolation this kernel replaced. */
inline float dotEight (const float* h, const float* y)
{
    typedef float lanes __attribute__ ((vector_size (16)));
    lanes h0, h1, y0, y1;
    static_assert (sizeof (lanes) == 4 * sizeof (float));
    std::memcpy (&h0, h, sizeof h0);
    std::memcpy (&h1, h + 4, sizeof h1);
    std::memcpy (&y0, y, sizeof y0);
    std::memcpy (&y1, y + 4, sizeof y1);
    const lanes s = h0 * y0 + h1 * y1;
    return (s[0] + s[1]) + (s[2] + s[3]);
}
} // namespace

CFastResample::CFastResample (int channels, int frames, int)
    : numChannels (channels), maxFrames (frames)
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
                tvnfMalloc (sizeof (float) * static_cast<std::size_t> (maxFrames + taps), 16));
        table = sharedTable();
    }
    catch (const std::bad_alloc&)
    {
        release();
        return tvnfErrMemory;
    }
    reset();
    return tvnfOk;
}

const float* CFastResample::sharedTable()
{
    // Row j: the taps for an output j / positions of a frame after the fourth-last input
    // frame, over the eight frames ending with the latest; each row sums to 1. The same for
    // every resampler: built once, by the first init.
    static const std::vector<float> rows = [] {
        std::vector<float> t (static_cast<std::size_t> ((positions + 1) * taps));
        const double pi = 3.14159265358979323846, beta = 3.5, half = taps / 2.0;
        for (int j = 0; j <= positions; ++j)
        {
            const double u = static_cast<double> (j) / positions;
            double row[taps], sum = 0.0;
            for (int k = 0; k < taps; ++k)
            {
                const double x = k - (taps / 2 - 1) - u;
                const double r = x / half;
                const double w = std::fabs (r) < 1.0 ? tvnfBesselI0 (beta * std::sqrt (1.0 - r * r)) / tvnfBesselI0 (beta) : 0.0;
                // At whole frames the sinc is exactly 0 (sin(pi x) is not, in floating point).
                const bool whole = x == std::floor (x);
                row[k] = (x == 0.0 ? 1.0 : whole ? 0.0 : std::sin (pi * x) / (pi * x)) * w;
                sum += row[k];
            }
            for (int k = 0; k < taps; ++k)
                t[static_cast<std::size_t> (j * taps + k)] = static_cast<float> (row[k] / sum);
        }
        return t;
    }();
    return rows.data();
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
            std::memset (buffers[ch], 0, sizeof (float) * static_cast<std::size_t> (maxFrames + taps));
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
        std::memmove (buffers[ch] + taps, in[ch], sizeof (float) * static_cast<std::size_t> (numFrames));

    if (step == 1.0f && position == 0.0)
    {
        // Every input frame, on the frame: the output is the input, delayed.
        for (int ch = 0; ch < numChannels; ++ch)
            std::memmove (out[ch], buffers[ch] + taps - delayFrames, sizeof (float) * static_cast<std::size_t> (numFrames));
        for (int ch = 0; ch < numChannels; ++ch)
            std::memmove (buffers[ch] + 1, buffers[ch] + 1 + numFrames, (taps - 1) * sizeof (float));
        return numFrames;
    }

    int count = 0;
    double pos = position;
    int i = readPosition;
    float u = fraction;
    while (i < numFrames)
    {
        const float* h = table + static_cast<int> (u * positions + 0.5f) * taps;
        for (int ch = 0; ch < numChannels; ++ch)
            out[ch][count] = dotEight (h, buffers[ch] + 1 + i); // the eight frames ending with frame i
        ++count;
        pos += step;
        i = static_cast<int> (pos);
        u = static_cast<float> (pos - i);
    }

    // Keep the last frames (of this block and, if it was short, the earlier ones).
    for (int ch = 0; ch < numChannels; ++ch)
        std::memmove (buffers[ch] + 1, buffers[ch] + 1 + numFrames, (taps - 1) * sizeof (float));
    position = pos - numFrames;
    readPosition = static_cast<int> (position);
    fraction = static_cast<float> (position - readPosition);
    return count;
}
