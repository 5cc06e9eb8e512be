#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace tvnControllableAudio
{
/** The second-order low-pass the framework's resampler puts before a thinning interpolation
    (on its input) and after a thickening one (on its output), with the same coefficients, so
    that the resamplers built on it sound as the framework's does.

    A value: design sets the coefficients for a ratio of input frames per output frame; apply
    runs one channel's samples through it with that channel's own state. No allocation; any
    thread, one at a time per object and per state. */
struct ResamplingLowPass
{
    struct State
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    void design (double ratio) noexcept
    {
        const double proportionalRate = ratio > 1.0 ? 0.5 / ratio : 0.5 * ratio;
        const double n =
            1.0 / std::tan (juce::MathConstants<double>::pi * juce::jmax (0.001, proportionalRate));
        const double nSquared = n * n;
        const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);
        coefficients[0] = c1;
        coefficients[1] = c1 * 2.0;
        coefficients[2] = c1;
        coefficients[3] = 1.0;
        coefficients[4] = c1 * 2.0 * (1.0 - nSquared);
        coefficients[5] = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared);
    }

    void apply (float* samples, int num, State& state) const noexcept
    {
        while (--num >= 0)
        {
            const double in = *samples;
            double out = coefficients[0] * in + coefficients[1] * state.x1 +
                         coefficients[2] * state.x2 - coefficients[4] * state.y1 -
                         coefficients[5] * state.y2;
#if JUCE_INTEL
            if (!(out < -1.0e-8 || out > 1.0e-8))
                out = 0; // as the framework's filter does, keeps denormals out
#endif
            state.x2 = state.x1;
            state.x1 = in;
            state.y2 = state.y1;
            state.y1 = out;
            *samples++ = (float)out;
        }
    }

    double coefficients[6] = {};
};
} // namespace tvnControllableAudio
