/*
 * Resamples interleaved float samples with a Kaiser-windowed sinc stored as a table of
 * coefficients and their differences. process turns the two rates into a factor and hands run a
 * kernel; run manages the window and calls that kernel for each output sample with its position.
 * init must come before process or prime, since it allocates the tables and the buffer.
 */
#include "dsp/resample/CResampleFloat.h"

#include <type_traits>

CResampleFloat::CResampleFloat (int a, int maxFrames, int channels)
    : CResampleBase (a, maxFrames, channels)
{
}

CResampleFloat::~CResampleFloat()
{
    CResampleFloat::release();
}

int CResampleFloat::init()
{
    release();
    const std::size_t bytes = sizeof (float) * static_cast<std::size_t> (tableSize);
    // Both tables must exist before CResampleBase::init, which calls buildFilter to fill them.
    coefficients = static_cast<float*> (tvnfMalloc (bytes, 16));
    differences = static_cast<float*> (tvnfMalloc (bytes, 16));
    return CResampleBase::init();
}

void CResampleFloat::release()
{
    if (coefficients != nullptr)
        tvnfFree (coefficients);
    if (differences != nullptr)
        tvnfFree (differences);
    coefficients = differences = nullptr;
    CResampleBase::release();
}

void CResampleFloat::buildFilter (int size)
{
    for (int i = 0; i < size; ++i)
        coefficients[i] = static_cast<float> (designCoefficient (i));
    for (int i = 0; i + 1 < size; ++i)
        differences[i] = coefficients[i + 1] - coefficients[i];
    // No entry follows the last one, so interpolation past it stays flat.
    differences[size - 1] = 0.0f;
}

int CResampleFloat::process (const float* in, float* out, int nch, int numFrames, float inRate,
                             float outRate)
{
    const float f = outRate / inRate;
    const int leftEnd = 128 * tableSize;
    const int rightEnd = 128 * (tableSize - 1);
    const float* c = coefficients;
    const float* d = differences;
    const float scale = std::min (1.0f, f) * gain;

    // Sums the taps around time; with `normalised`, the sum of the coefficients used as well,
    // by which the result is divided.
    auto filter = [=, this] (auto normalised, const float* x, int ch, int stride, double time) -> float
    {
        const int step = filterStep;
        // Fixed point with 15 fractional bits: time 8.25 gives n = 8 and phase 8192.
        const int64_t p = static_cast<int64_t> (time * 32768.0);
        const int64_t n = p >> 15;
        const int phase = static_cast<int> (p & 32767);
        float sum = 0.0f, taps = 0.0f;

        // h counts 1/128 table entries: h >> 7 is the entry, h & 127 the fraction between entries.
        // For time 8.25 at f = 1 it starts at entry 64, and each earlier frame adds 256 entries.
        int h = static_cast<int> ((static_cast<int64_t> (step) * phase) >> 15);
        for (int64_t k = n; h < leftEnd; h += step, --k)
        {
            const float coef = c[h >> 7] + d[h >> 7] * static_cast<float> (h & 127) * (1.0f / 128.0f);
            sum += coef * x[k * stride + ch];
            if constexpr (decltype (normalised)::value)
                taps += coef;
        }

        // Frame n + 1 lies one frame minus the phase away, entry 192 in that example. At phase 0
        // the masked value is 0 although the frame is a whole step away, so step is added;
        // otherwise the centre tap would count twice.
        h = static_cast<int> ((static_cast<int64_t> (step) * ((-p) & 32767)) >> 15) + (phase == 0 ? step : 0);
        for (int64_t k = n + 1; h < rightEnd; h += step, ++k)
        {
            const float coef = c[h >> 7] + d[h >> 7] * static_cast<float> (h & 127) * (1.0f / 128.0f);
            sum += coef * x[k * stride + ch];
            if constexpr (decltype (normalised)::value)
                taps += coef;
        }
        // Below f = 1 the kernel spans more frames and its taps sum to more. The division by taps
        // absorbs this, while the other branch relies on the factor in scale.
        if constexpr (decltype (normalised)::value)
            return sum * (gain / taps);
        else
            return sum * scale;
    };
    filterStep = filterStepFor (f);
    if (unityGainAtEveryPhase)
        return run (static_cast<float*> (buffer), in, out, nch, numFrames, f,
                    [&] (const float* x, int ch, int stride, double time, float)
                    { return filter (std::true_type {}, x, ch, stride, time); });
    return run (static_cast<float*> (buffer), in, out, nch, numFrames, f,
                [&] (const float* x, int ch, int stride, double time, float)
                { return filter (std::false_type {}, x, ch, stride, time); });
}

void CResampleFloat::prime (const float* frames, int nch, int numFrames)
{
    // The frames replace what the window held, while t stays. After a reset with a = 3, priming 16
    // frames makes the next call at equal rates return as many frames as it is given. nch must
    // match that call, because it sets both the window's start and the stride.
    float* window = static_cast<float*> (buffer) + static_cast<std::ptrdiff_t> (windowOffset) * nch;
    std::memcpy (window, frames, sizeof (float) * static_cast<std::size_t> (numFrames * nch));
    fill = numFrames;
}
