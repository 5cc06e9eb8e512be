#pragma once

#include "dsp/basics/CtvnfComplexFft.h"

/** Real FFT engine shared by both FFT back ends: a complex FFT of N/2 points over the
    even/odd sample pairs, followed by the real split pass that pairs bins k and N/2 - k.

    Forward results are unscaled with the negative-exponent sign; the inverse returns N
    times the signal. Input and output go through the two native spectrum layouts
    (interleaved for the generic back end, split for the accelerated one).

    The kernels are eight-lane (AVX2 with FMA), four-lane (SSE2) or scalar; init picks the
    fastest the CPU runs unless told otherwise (the tests run every level). The levels agree
    to float rounding, not bit for bit.

    Lifecycle: init(N) allocates every table and work buffer (so the first transform costs
    no more than the others); transforms never allocate. One thread at a time.
*/
class CtvnfRealFft
{
public:
    CtvnfRealFft() = default;
    ~CtvnfRealFft();
    CtvnfRealFft (const CtvnfRealFft&) = delete;
    CtvnfRealFft& operator= (const CtvnfRealFft&) = delete;

    /** N must be a power of two >= 2; isa must be available on this CPU. Throws
        std::bad_alloc when memory runs out. */
    void init (int fftSize, tvnf::fft::Isa isa = tvnf::fft::detectIsa());
    void release();

    /** Transforms N real samples in x into a spectrum in dst; x may be dst. */
    void forwardInterleaved (float* dst, const float* x);
    void forwardSplit (float* dst, const float* x);

    /** Transforms a spectrum into N·x and copies the first numOut samples to dst. */
    void inverseInterleaved (float* dst, const float* spectrum, int numOut);
    void inverseSplit (float* dst, const float* spectrum, int numOut);

private:
    template <bool split>
    void forwardImpl (float* dst, const float* x);
    template <bool split>
    void inverseImpl (float* dst, const float* spectrum, int numOut);

    int size = 0;  // N
    int half = 0;  // M = N/2, the complex FFT length
    tvnf::fft::Isa isa = tvnf::fft::Isa::scalar;
    CtvnfComplexFft complexFft;
    float* cosTable = nullptr; // cos(2πk/N), k < M
    float* sinTable = nullptr; // sin(2πk/N), k < M
};
