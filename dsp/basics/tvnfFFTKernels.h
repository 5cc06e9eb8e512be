#pragma once

/** Instruction-set levels of the FFT engine (CtvnfComplexFft, CtvnfRealFft) and the
    declarations of its eight-lane kernels.

    The scalar and four-lane (SSE2) kernels live in CtvnfComplexFft.cpp and CtvnfRealFft.cpp
    and are always built on x86-64. The eight-lane kernels (AVX2 with FMA) live in
    tvnfFFTAvx2.cpp, the only file compiled for that instruction set; they may be called only
    when isAvailable (Isa::avx2) is true. An engine picks its level once, in init, so a
    transform never tests the CPU. Internal to dsp/basics.
*/
namespace tvnf::fft
{
enum class Isa
{
    scalar,
    sse2,
    avx2
};

/** The fastest level this CPU runs; detected once and cached. */
Isa detectIsa();
bool isAvailable (Isa isa);
const char* isaName (Isa isa);

namespace avx2
{
/** Complex Stockham radix-4 stages on split arrays, as in CtvnfComplexFft: the input of
    stage (m, s) is x[s·(p + j·m) + q], its output y[s·(4p + k) + q], rotated by the stage
    twiddles w^(k·p). */

/** s = 1, m a multiple of 8; tw holds w1r, w1i, w2r, w2i, w3r, w3i, m floats each. */
void radix4First (const float* xr, const float* xi, float* yr, float* yi, const float* tw, int m);
/** The same stage reading the complex input as interleaved pairs (re, im, re, im, ...). */
void radix4FirstInterleaved (const float* x, float* yr, float* yi, const float* tw, int m);
/** s = 4, m even; tw holds per pair of p six vectors of eight: each twiddle of p four times,
    then that of p + 1 four times (see pairTwiddleFloats). */
void radix4Pairs (const float* xr, const float* xi, float* yr, float* yi, const float* tw, int m);
/** s a multiple of 8; twiddles as in radix4First. */
void radix4Wide (const float* xr, const float* xi, float* yr, float* yi, const float* tw, int m, int s);
/** The last stage of a length 4^k transform (m = 1, no rotation); s a multiple of 8. */
void radix4Last (const float* xr, const float* xi, float* yr, float* yi, int s);
/** The last stage of a length 2·4^k transform (m = 1, eight outputs); s a multiple of 8. */
void radix8Last (const float* xr, const float* xi, float* yr, float* yi, int s);

/** The real split pass of a forward transform of N = 2m points: bins k and m - k for
    k = 1, 2, ... in blocks of eight, from the complex result z of the even/odd pairs; cosT
    and sinT hold cos and sin(2πk/N); split picks the layout written. Returns the first k
    not done, which the caller's scalar loop continues up to m/2. */
int realForwardPass (float* dst, const float* zr, const float* zi, const float* cosT, const float* sinT,
                     int m, bool split);
/** The inverse's conjugated pairing pass: zr/zi[k] for k = 1, 2, ... from the spectrum, in
    blocks of eight; returns the first k not done (the caller continues up to m - 1). */
int realInversePass (float* zr, float* zi, const float* spectrum, const float* cosT, const float* sinT,
                     int m, bool split);
/** dst[2p] = yr[p], dst[2p+1] = -yi[p] for p < pairs; returns the pairs done (a multiple of 8). */
int interleaveConjugate (float* dst, const float* yr, const float* yi, int pairs);
} // namespace avx2
} // namespace tvnf::fft
