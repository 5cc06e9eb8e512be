/*
 * Computes a real FFT of N points with a complex FFT of half that length, treating even samples as
 * real parts and odd samples as imaginary parts. The forward path runs the complex FFT and then
 * separates its output into the real spectrum; the inverse path rebuilds the complex spectrum in
 * the work buffers first and then runs the same forward FFT on its conjugate. Each pass hands one
 * running index from the widest kernel down to the scalar loop, which finishes whatever is left.
 * init must come first, as both directions read its tables and half length.
 */
#include "dsp/basics/CtvnfRealFft.h"

#include "dsp/basics/tvnfMemory.h"

#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#define TVNF_FFT_SSE 1
#endif

namespace
{
#if TVNF_FFT_SSE
// Turns lanes (a0, a1, a2, a3) into (a3, a2, a1, a0). Partner bins m-k fall as k rises, so a block
// loaded in ascending order must be flipped to line up.
inline __m128 reversed (__m128 v)
{
    return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3));
}

/** Loads Re and Im of bins k..k+3 (ascending) from either layout. */
template <bool split>
inline void loadBins (const float* spectrum, int m, int k, __m128& r, __m128& i)
{
    if constexpr (split)
    {
        r = _mm_loadu_ps (spectrum + k);
        i = _mm_loadu_ps (spectrum + m + k);
    }
    else
    {
        // With k = 1 the two loads cover floats 2..9, that is Re1 Im1 Re2 Im2 and Re3 Im3 Re4 Im4;
        // the even lanes give Re and the odd lanes Im.
        const __m128 lo = _mm_loadu_ps (spectrum + 2 * k);
        const __m128 hi = _mm_loadu_ps (spectrum + 2 * k + 4);
        r = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
        i = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
    }
}

// Counterpart of loadBins: writes four ascending bins, so callers flip a partner block back before
// storing it.
template <bool split>
inline void storeBins (float* spectrum, int m, int k, __m128 r, __m128 i)
{
    if constexpr (split)
    {
        _mm_storeu_ps (spectrum + k, r);
        _mm_storeu_ps (spectrum + m + k, i);
    }
    else
    {
        _mm_storeu_ps (spectrum + 2 * k, _mm_unpacklo_ps (r, i));
        _mm_storeu_ps (spectrum + 2 * k + 4, _mm_unpackhi_ps (r, i));
    }
}
#endif
} // namespace

CtvnfRealFft::~CtvnfRealFft()
{
    release();
}

// Leaves null pointers and zero lengths, so it can run repeatedly: init calls it on entry and on
// failure, and the destructor calls it again.
void CtvnfRealFft::release()
{
    complexFft.release();
    if (cosTable != nullptr)
        tvnfFree (cosTable);
    if (sinTable != nullptr)
        tvnfFree (sinTable);
    cosTable = sinTable = nullptr;
    size = half = 0;
}

void CtvnfRealFft::init (int fftSize, tvnf::fft::Isa level)
{
    release();
    try
    {
        const int m = fftSize / 2;
        isa = level;
        complexFft.init (m, level);
        cosTable = static_cast<float*> (tvnfMalloc (sizeof (float) * static_cast<std::size_t> (m), 32));
        sinTable = static_cast<float*> (tvnfMalloc (sizeof (float) * static_cast<std::size_t> (m), 32));
        const double twoPi = 6.283185307179586476925;
        for (int k = 0; k < m; ++k)
        {
            // Each angle is computed directly in double and rounded once, so no error builds up
            // along the table.
            cosTable[k] = static_cast<float> (std::cos (twoPi * k / fftSize));
            sinTable[k] = static_cast<float> (std::sin (twoPi * k / fftSize));
        }
        // Set last, so the lengths become non-zero only once every table exists.
        size = fftSize;
        half = m;
    }
    catch (...)
    {
        release();
        throw;
    }
}

template <bool split>
void CtvnfRealFft::forwardImpl (float* dst, const float* x)
{
    using tvnf::fft::Isa;
    const int m = half;
    // x may be dst: the first stage reads all of x before the spectrum is written.
    const int b = complexFft.transformInterleaved (x);
    const float* zr = complexFft.getReal (b);
    const float* zi = complexFft.getImag (b);

    // Z[0] holds the sum of the even samples in its real part and of the odd samples in its
    // imaginary part. For x = 1, 2, 3, 4 it is 4 + 6i, giving DC 10 and Nyquist -2.
    const float dc = zr[0] + zi[0];
    const float nyquist = zr[0] - zi[0];

    // X[k] = Fe + W^k·Fo and X[m-k] = conj(Fe - W^k·Fo), with Fe = (Z[k] + conj Z[m-k]) / 2,
    // Fo = (Z[k] - conj Z[m-k]) / 2i and W = e^(-2πi/N).
    int k = 1;
#if TVNF_FFT_HAVE_AVX2
    if (isa == Isa::avx2)
        k = tvnf::fft::avx2::realForwardPass (dst, zr, zi, cosTable, sinTable, m, split);
#endif
#if TVNF_FFT_SSE
    const __m128 halfV = _mm_set1_ps (0.5f);
    // The bound keeps the blocks k..k+3 and j..j+3 on opposite sides of m/2. With m = 16, k = 1
    // handles bins 1..4 and 12..15; k = 5 fails the test, and the scalar loop takes 5..8 with
    // partners 11..8.
    for (; isa != Isa::scalar && k + 3 < m / 2; k += 4)
    {
        const int j = m - k - 3; // bins j..j+3 pair with k+3..k
        const __m128 zkr = _mm_loadu_ps (zr + k), zki = _mm_loadu_ps (zi + k);
        const __m128 zjr = reversed (_mm_loadu_ps (zr + j)), zji = reversed (_mm_loadu_ps (zi + j));
        const __m128 fer = _mm_mul_ps (halfV, _mm_add_ps (zkr, zjr));
        const __m128 fei = _mm_mul_ps (halfV, _mm_sub_ps (zki, zji));
        const __m128 forV = _mm_mul_ps (halfV, _mm_add_ps (zki, zji));
        const __m128 foi = _mm_mul_ps (halfV, _mm_sub_ps (zjr, zkr));
        const __m128 wr = _mm_loadu_ps (cosTable + k);
        const __m128 wi = _mm_sub_ps (_mm_setzero_ps(), _mm_loadu_ps (sinTable + k));
        const __m128 pr = _mm_sub_ps (_mm_mul_ps (wr, forV), _mm_mul_ps (wi, foi));
        const __m128 pi = _mm_add_ps (_mm_mul_ps (wr, foi), _mm_mul_ps (wi, forV));
        storeBins<split> (dst, m, k, _mm_add_ps (fer, pr), _mm_add_ps (fei, pi));
        storeBins<split> (dst, m, j, reversed (_mm_sub_ps (fer, pr)), reversed (_mm_sub_ps (pi, fei)));
    }
#endif
    auto reAt = [&] (int bin) -> float& { return split ? dst[bin] : dst[2 * bin]; };
    auto imAt = [&] (int bin) -> float& { return split ? dst[m + bin] : dst[2 * bin + 1]; };
    // Each step fills two bins, so half the range is enough. For N = 2, m/2 is 0 and the loop is
    // skipped, leaving just DC and Nyquist.
    for (; k <= m / 2; ++k)
    {
        const int j = m - k;
        const float fer = 0.5f * (zr[k] + zr[j]);
        const float fei = 0.5f * (zi[k] - zi[j]);
        const float forS = 0.5f * (zi[k] + zi[j]);
        const float foi = 0.5f * (zr[j] - zr[k]);
        const float wr = cosTable[k], wi = -sinTable[k];
        const float pr = wr * forS - wi * foi;
        const float pi = wr * foi + wi * forS;
        // At k = m/2 both writes hit the same bin; the X[k] form is stored last.
        reAt (j) = fer - pr;
        imAt (j) = pi - fei;
        reAt (k) = fer + pr;
        imAt (k) = fei + pi;
    }

    // Bins 1..m-1 do not use these slots: the real DC and Nyquist values take the places where bin
    // 0 would keep its two parts.
    dst[0] = dc;
    dst[split ? m : 1] = nyquist;
}

// The spectrum is read completely into the work buffers before dst is written, so the two may
// overlap. numOut must not exceed N.
template <bool split>
void CtvnfRealFft::inverseImpl (float* dst, const float* spectrum, int numOut)
{
    using tvnf::fft::Isa;
    const int m = half;
    const float dc = spectrum[0];
    const float nyquist = split ? spectrum[m] : spectrum[1];

    // Build conj(Z), Z[k] = Fe + i·Fo with Fe = X[k] + conj X[m-k] and
    // Fo = (X[k] - conj X[m-k])·conj(W^k), so that the forward complex FFT inverts.
    float* __restrict zr = complexFft.inputReal();
    float* __restrict zi = complexFft.inputImag();
    // The halves of the forward split are left out here, which doubles Z; the unscaled FFT of m
    // points adds a factor m, and together they give N. DC 10 and Nyquist -2 store 8 and -12, the
    // conjugate of twice 4 + 6i.
    zr[0] = dc + nyquist;
    zi[0] = -(dc - nyquist);
    int k = 1;
#if TVNF_FFT_HAVE_AVX2
    if (isa == Isa::avx2)
        k = tvnf::fft::avx2::realInversePass (zr, zi, spectrum, cosTable, sinTable, m, split);
#endif
#if TVNF_FFT_SSE
    // Runs up to m, not m/2, because each step stores only bins k..k+3. Since k + 3 <= m - 1, j is
    // at least 1 and the DC and Nyquist slots are not loaded as an ordinary bin.
    for (; isa != Isa::scalar && k + 3 < m; k += 4)
    {
        const int j = m - k - 3;
        __m128 xkr, xki, xjr, xji;
        loadBins<split> (spectrum, m, k, xkr, xki);
        loadBins<split> (spectrum, m, j, xjr, xji);
        xjr = reversed (xjr);
        xji = reversed (xji);
        const __m128 fer = _mm_add_ps (xkr, xjr);
        const __m128 fei = _mm_sub_ps (xki, xji);
        const __m128 dr = _mm_sub_ps (xkr, xjr);
        const __m128 di = _mm_add_ps (xki, xji);
        const __m128 wr = _mm_loadu_ps (cosTable + k), wi = _mm_loadu_ps (sinTable + k);
        const __m128 forV = _mm_sub_ps (_mm_mul_ps (dr, wr), _mm_mul_ps (di, wi));
        const __m128 foi = _mm_add_ps (_mm_mul_ps (dr, wi), _mm_mul_ps (di, wr));
        _mm_storeu_ps (zr + k, _mm_sub_ps (fer, foi));
        _mm_storeu_ps (zi + k, _mm_sub_ps (_mm_setzero_ps(), _mm_add_ps (fei, forV)));
    }
#endif
    auto reAt = [&] (int bin) { return split ? spectrum[bin] : spectrum[2 * bin]; };
    auto imAt = [&] (int bin) { return split ? spectrum[m + bin] : spectrum[2 * bin + 1]; };
    for (; k < m; ++k)
    {
        const int j = m - k;
        const float xkr = reAt (k), xki = imAt (k);
        const float xjr = reAt (j), xji = imAt (j);
        const float dr = xkr - xjr;
        const float di = xki + xji;
        const float wr = cosTable[k], wi = sinTable[k];
        const float forS = dr * wr - di * wi;
        const float foi = dr * wi + di * wr;
        zr[k] = (xkr + xjr) - foi;
        zi[k] = -((xki - xji) + forS);
    }

    // The input was conjugated, so conjugating this output yields the inverse transform; that is
    // why the imaginary parts are negated below.
    const int b = complexFft.transform();
    const float* yr = complexFft.getReal (b);
    const float* yi = complexFft.getImag (b);
    const int pairs = numOut / 2;
    int p = 0;
#if TVNF_FFT_HAVE_AVX2
    if (isa == Isa::avx2)
        p = tvnf::fft::avx2::interleaveConjugate (dst, yr, yi, pairs);
#endif
#if TVNF_FFT_SSE
    // Only the sign bit is set in -0.0f, so the XOR negates each lane.
    const __m128 sign = _mm_set1_ps (-0.0f);
    for (; isa != Isa::scalar && p + 3 < pairs; p += 4)
    {
        const __m128 r = _mm_loadu_ps (yr + p);
        const __m128 i = _mm_xor_ps (_mm_loadu_ps (yi + p), sign);
        _mm_storeu_ps (dst + 2 * p, _mm_unpacklo_ps (r, i));
        _mm_storeu_ps (dst + 2 * p + 4, _mm_unpackhi_ps (r, i));
    }
#endif
    for (; p < pairs; ++p)
    {
        dst[2 * p] = yr[p];
        dst[2 * p + 1] = -yi[p];
    }
    // An odd count ends on an even-indexed sample, which is a real part: for numOut = 5, pairs is
    // 2 and dst[4] comes from yr[2].
    if ((numOut & 1) != 0)
        dst[numOut - 1] = yr[pairs];
}

void CtvnfRealFft::forwardInterleaved (float* dst, const float* x)
{
    forwardImpl<false> (dst, x);
}

void CtvnfRealFft::forwardSplit (float* dst, const float* x)
{
    forwardImpl<true> (dst, x);
}

void CtvnfRealFft::inverseInterleaved (float* dst, const float* spectrum, int numOut)
{
    inverseImpl<false> (dst, spectrum, numOut);
}

void CtvnfRealFft::inverseSplit (float* dst, const float* spectrum, int numOut)
{
    inverseImpl<true> (dst, spectrum, numOut);
}
