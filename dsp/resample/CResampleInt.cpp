/*
 * Resamples int16 audio with a fixed-point windowed sinc. init allocates a coefficient table and a
 * table of steps between neighbours, buildFilter fills both, and process hands the base's run a
 * kernel that computes one output sample from the two wings of the filter around a time position.
 */
#include "dsp/resample/CResampleInt.h"

CResampleInt::CResampleInt (int a, int maxFrames, int channels)
    : CResampleBase (a, maxFrames, channels)
{
}

CResampleInt::~CResampleInt()
{
    // Named with its class because virtual dispatch in a destructor stops at this class anyway.
    CResampleInt::release();
}

int CResampleInt::init()
{
    // Frees earlier tables, so a repeated init does not leak them.
    release();
    const std::size_t bytes = sizeof (int16_t) * static_cast<std::size_t> (tableSize);
    coefficients = static_cast<int16_t*> (tvnfMalloc (bytes, 16));
    differences = static_cast<int16_t*> (tvnfMalloc (bytes, 16));
    return CResampleBase::init();
}

void CResampleInt::release()
{
    if (coefficients != nullptr)
        tvnfFree (coefficients);
    if (differences != nullptr)
        tvnfFree (differences);
    coefficients = differences = nullptr;
    CResampleBase::release();
}

void CResampleInt::buildFilter (int size)
{
    for (int i = 0; i < size; ++i)
    {
        const float c = 32767.0f * static_cast<float> (designCoefficient (i));
        coefficients[i] = static_cast<int16_t> (i == 0 ? std::trunc (c) : std::rint (c));
    }
    for (int i = 0; i + 1 < size; ++i)
        differences[i] = static_cast<int16_t> (coefficients[i + 1] - coefficients[i]);
    // The last entry has no successor; a zero step keeps interpolation there flat and inside the
    // table.
    differences[size - 1] = 0;
}

int CResampleInt::process (const float* in, float* out, int nch, int numFrames, float inRate,
                           float outRate)
{
    const float f = outRate / inRate;
    const int leftEnd = 128 * tableSize;
    const int rightEnd = 128 * (tableSize - 1);
    const int16_t* c = coefficients;
    const int16_t* d = differences;
    // Gain in 1/32768 units, lowered when downsampling because more taps are summed: gain 1 and f
    // 0.5 give 16384.
    const int32_t scale = static_cast<int32_t> (32768.0f * gain * std::min (1.0f, f));

    auto kernel = [=, this] (const int16_t* x, int ch, int stride, double time, float) -> int16_t
    {
        const int step = filterStep;
        // Splits the time into a whole frame and a 15-bit fraction: 2.25 becomes 73728, so n is 2
        // and phase 8192.
        const int64_t p = static_cast<int64_t> (time * 32768.0);
        const int64_t n = p >> 15;
        const int phase = static_cast<int> (p & 32767);
        int32_t sum = 0;

        int h = static_cast<int> ((static_cast<int64_t> (step) * phase) >> 15);
        for (int64_t k = n; h < leftEnd; h += step, --k)
        {
            // h counts 1/128 table entries: the upper bits pick the entry, the low seven
            // interpolate towards the next.
            const int32_t coef = c[h >> 7] + ((d[h >> 7] * (h & 127)) >> 7);
            sum += (coef * x[k * stride + ch]) >> 8;
        }

        // The right wing starts at frame n + 1, a distance of one minus the phase: 24576 for phase
        // 8192. At phase 0 the mask gives 0, so a whole step is added; otherwise the centre
        // coefficient would be used twice.
        h = static_cast<int> ((static_cast<int64_t> (step) * ((-p) & 32767)) >> 15) + (phase == 0 ? step : 0);
        for (int64_t k = n + 1; h < rightEnd; h += step, ++k)
        {
            const int32_t coef = c[h >> 7] + ((d[h >> 7] * (h & 127)) >> 7);
            sum += (coef * x[k * stride + ch]) >> 8;
        }
        // With the shift by 8 inside the sums, this shift by 7 removes the 15 bits of the
        // coefficient scale.
        const int64_t y = (static_cast<int64_t> (sum >> 7) * scale) >> 15;
        return static_cast<int16_t> (std::clamp<int64_t> (y, -32768, 32767));
    };
    // Must precede run, since the kernel reads this member at each call.
    filterStep = filterStepFor (f);
    return run (static_cast<int16_t*> (buffer), reinterpret_cast<const int16_t*> (in),
                reinterpret_cast<int16_t*> (out), nch, numFrames, f, kernel);
}

void CResampleInt::prime (const float* frames, int, int numFrames)
{
    // Takes the channel count of the last process call.
    const int nch = channelsLastCall;
    int16_t* window = static_cast<int16_t*> (buffer) + static_cast<std::ptrdiff_t> (windowOffset) * nch;
    std::memcpy (window, frames, sizeof (int16_t) * static_cast<std::size_t> (numFrames * nch));
    fill = numFrames;
}
