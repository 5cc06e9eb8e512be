/*
 * Writes analysis window shapes into a caller's array, computing in double and rounding to float
 * at the end. tvnfWindowFill applies this to an FFT object's own window, with its input length as
 * the size.
 */
#include "dsp/basics/CtvnfFFT_If.h"

#include <cmath>

void tvnfWindowCompute (float* w, int length, int type)
{
    const double pi = 3.14159265358979323846;
    const int L = length;
    switch (type)
    {
        case tvnfWindowRectangular:
            for (int i = 0; i < L; ++i)
                w[i] = 1.0f;
            break;
        case tvnfWindowSine:
            // Counting from 1 over L + 1 leaves out the zero end points: L = 3 gives 0.707, 1,
            // 0.707. The Hann case does the same.
            for (int i = 0; i < L; ++i)
                w[i] = static_cast<float> (std::sin (pi * (i + 1) / (L + 1)));
            break;
        case tvnfWindowHann:
            for (int i = 0; i < L; ++i)
                w[i] = static_cast<float> (0.5 * (1.0 - std::cos (2.0 * pi * (i + 1) / (L + 1))));
            break;
        case tvnfWindowHamming:
            // Here the first and last points are the curve's ends, 0.08 each; the divisor falls
            // back to 1 so that L = 1 does not divide by zero.
            for (int i = 0; i < L; ++i)
                w[i] = static_cast<float> (
                    0.54 - 0.46 * std::cos (2.0 * pi * i / (L > 1 ? L - 1 : 1)));
            break;
        case tvnfWindowBlackman:
            for (int i = 0; i < L; ++i)
            {
                const double x = 2.0 * pi * i / (L > 1 ? L - 1 : 1);
                w[i] = static_cast<float> (0.42 - 0.5 * std::cos (x) + 0.08 * std::cos (2.0 * x));
            }
            break;
        case tvnfWindowTriangular:
        case tvnfWindowTriangularSquared:
            // With odd L the middle point is not written (L is a power of two in practice).
            for (int s = 0; s < L / 2; ++s)
            {
                // L = 4 divides by 1.5, giving 0, 0.667, 0.667, 0 once mirrored.
                float v = static_cast<float> (s / ((L - 1) / 2.0));
                if (type == tvnfWindowTriangularSquared)
                    v *= v;
                w[s] = v;
                w[L - 1 - s] = v;
            }
            break;
        case tvnfWindowZeros:
            for (int i = 0; i < L; ++i)
                w[i] = 0.0f;
            break;
        default:
            // An unknown type leaves w as it was.
            break;
    }
}

void tvnfWindowFill (CtvnfFFT_If* fft, int type)
{
    if (fft != nullptr)
        tvnfWindowCompute (fft->getWindow(), fft->getInputLength(), type);
}
