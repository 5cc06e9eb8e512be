#pragma once

#include <cmath>

namespace sonivo::test
{
/** Frequency of the signal in frames [from, to) from its first and last upward zero
    crossings (linearly interpolated); 0 when it crosses fewer than twice. Meant for a tone
    with one strong partial. */
inline double measureFrequency (const float* data, int from, int to, double rate = 44100.0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            const double at = (i - 1) + (double)-data[i - 1] / (double)(data[i] - data[i - 1]);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    return crossings > 0 ? rate * crossings / (last - first) : 0.0;
}

/** How far measured lies above expected, in cents. */
inline double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}
} // namespace sonivo::test
