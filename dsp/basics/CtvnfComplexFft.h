#pragma once

#include "dsp/basics/tvnfFFTKernels.h"

/** Complex FFT of M points (M a power of two >= 1) on split real/imaginary arrays, with the
    negative-exponent sign and no scaling: radix-4 Stockham stages (self-sorting, so no
    bit reversal) and a closing radix-8 or radix-2 stage when log2 M is odd. The kernels
    are eight-lane (AVX2 with FMA), four-lane (SSE2) or scalar, picked once by init from
    what the CPU runs; all levels compute the same transform to float rounding.

    The caller writes its input into inputReal()/inputImag() and calls transform(), or hands
    interleaved (re, im) pairs to transformInterleaved(); both return the index of the buffer
    pair (getReal(b)/getImag(b)) that holds the result. init allocates every buffer and
    twiddle table; transforms never allocate. One thread at a time.
*/
class CtvnfComplexFft
{
public:
    CtvnfComplexFft() = default;
    ~CtvnfComplexFft();
    CtvnfComplexFft (const CtvnfComplexFft&) = delete;
    CtvnfComplexFft& operator= (const CtvnfComplexFft&) = delete;

    /** Throws std::bad_alloc when memory runs out. isa must be available on this CPU. */
    void init (int points, tvnf::fft::Isa isa = tvnf::fft::detectIsa());
    void release();

    float* inputReal() { return re[0]; }
    float* inputImag() { return im[0]; }
    int transform();
    /** x holds M complex values as (re, im) pairs; it is only read. */
    int transformInterleaved (const float* x);
    tvnf::fft::Isa getIsa() const { return isa; }
    const float* getReal (int b) const { return re[b]; }
    const float* getImag (int b) const { return im[b]; }

private:
    int run (const float* interleaved);
    bool usesPairTwiddles (int n, int s) const;

    int size = 0;
    tvnf::fft::Isa isa = tvnf::fft::Isa::scalar;
    float* re[2] = { nullptr, nullptr };
    float* im[2] = { nullptr, nullptr };
    // Per radix-4 stage, in the order the stage reads them: w1r, w1i, w2r, w2i, w3r, w3i
    // (n/4 each), or for the eight-lane stage of stride 4 the same values four times each,
    // grouped by pairs of p (see tvnf::fft::avx2::radix4Pairs).
    float* stageTwiddles = nullptr;
};
