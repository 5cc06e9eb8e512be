// Eight-lane FFT kernels. This file alone is compiled with AVX2 and FMA; its functions run
// only after tvnf::fft::isAvailable (Isa::avx2) said yes. It includes no header with inline
// or template code shared with other files, so no AVX2 copy of such code can be linked in
// place of the portable one.

#include "dsp/basics/tvnfFFTKernels.h"

#include <immintrin.h>

namespace tvnf::fft::avx2
{
namespace
{
// Lane n of re and lane n of im together form one complex value. Keeping the parts in separate
// registers lets add, sub and cmul treat eight unrelated values at once without shuffling inside a
// register.
struct V8
{
    __m256 re, im;
};

// The unaligned load and store forms are used throughout, so callers' arrays need only ordinary
// float alignment.
inline V8 load (const float* r, const float* i)
{
    return { _mm256_loadu_ps (r), _mm256_loadu_ps (i) };
}

inline void store (float* r, float* i, V8 v)
{
    _mm256_storeu_ps (r, v.re);
    _mm256_storeu_ps (i, v.im);
}

inline V8 add (V8 a, V8 b)
{
    return { _mm256_add_ps (a.re, b.re), _mm256_add_ps (a.im, b.im) };
}

inline V8 sub (V8 a, V8 b)
{
    return { _mm256_sub_ps (a.re, b.re), _mm256_sub_ps (a.im, b.im) };
}

// (a.re + i·a.im)(wr + i·wi), with one product of each part fused into the final add. The fused
// product is not rounded on its own, so the last bits can differ from plain multiply-and-add
// arithmetic.
inline V8 cmul (V8 a, __m256 wr, __m256 wi)
{
    return { _mm256_fmsub_ps (a.re, wr, _mm256_mul_ps (a.im, wi)),
             _mm256_fmadd_ps (a.re, wi, _mm256_mul_ps (a.im, wr)) };
}

/** Forward 4-point DFT of a, b, c, d without rotation. */
inline void dft4 (V8 a, V8 b, V8 c, V8 d, V8 (&y)[4])
{
    // y[k] = a + (-i)^k·b + (-1)^k·c + i^k·d. The sums a ± c and b ± d are shared: outputs 0 and 2
    // use b + d, outputs 1 and 3 use ±(-i)(b - d), so no multiplication is needed.
    const V8 apc = add (a, c), amc = sub (a, c), bpd = add (b, d);
    const V8 mj { _mm256_sub_ps (b.im, d.im), _mm256_sub_ps (d.re, b.re) }; // -i·(b - d)
    y[0] = add (apc, bpd);
    y[1] = add (amc, mj);
    y[2] = sub (apc, bpd);
    y[3] = sub (amc, mj);
}

// The rotation follows the 4-point DFT, so the twiddles apply to outputs, not inputs. w holds
// three complex factors as real, imaginary pairs for y[1], y[2] and y[3]; y[0] would be rotated by
// 1 and has no entry.
inline void butterfly4 (V8 a, V8 b, V8 c, V8 d, const __m256 (&w)[6], V8 (&y)[4])
{
    dft4 (a, b, c, d, y);
    y[1] = cmul (y[1], w[0], w[1]);
    y[2] = cmul (y[2], w[2], w[3]);
    y[3] = cmul (y[3], w[4], w[5]);
}

inline __m256 reversed (__m256 v)
{
    // AVX permutes floats only within 128-bit halves, so the halves are swapped first and each is
    // then reversed: 0..7 becomes 4 5 6 7 0 1 2 3, then 7 6 5 4 3 2 1 0.
    v = _mm256_permute2f128_ps (v, v, 1);
    return _mm256_permute_ps (v, _MM_SHUFFLE (0, 1, 2, 3));
}

/** Eight complex values stored as interleaved pairs at p → split real and imaginary parts. */
inline V8 loadInterleaved (const float* p)
{
    const __m256 a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p + 8);
    // Within each 128-bit lane the shuffles pick reals and imaginaries; the 64-bit permute
    // then restores ascending order across the lanes.
    const __m256 r = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    const __m256 i = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    return { _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (r), _MM_SHUFFLE (3, 1, 2, 0))),
             _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (i), _MM_SHUFFLE (3, 1, 2, 0))) };
}

inline void storeInterleaved (float* p, __m256 r, __m256 i)
{
    // The unpacks work per 128-bit lane: lo holds pairs 0, 1, 4, 5 and hi holds pairs 2, 3, 6, 7.
    // Selector 0x20 joins the two low lanes (pairs 0 to 3) and 0x31 the two high lanes (pairs 4 to
    // 7), which restores ascending order.
    const __m256 lo = _mm256_unpacklo_ps (r, i), hi = _mm256_unpackhi_ps (r, i);
    _mm256_storeu_ps (p, _mm256_permute2f128_ps (lo, hi, 0x20));
    _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (lo, hi, 0x31));
}

/** Rows r0..r3 hold element k of lanes p0..p7; writes p0k0 p0k1 p0k2 p0k3 p1k0 ... to out. */
inline void storeTransposed (float* out, __m256 r0, __m256 r1, __m256 r2, __m256 r3)
{
    const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0)); // p0 | p4
    const __m256 u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2)); // p1 | p5
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0)); // p2 | p6
    const __m256 u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2)); // p3 | p7
    // Each u register holds the four outputs of two lanes that are four apart, so low halves are
    // written first (p0 to p3) and high halves after them (p4 to p7).
    _mm256_storeu_ps (out, _mm256_permute2f128_ps (u0, u1, 0x20));
    _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (u2, u3, 0x20));
    _mm256_storeu_ps (out + 16, _mm256_permute2f128_ps (u0, u1, 0x31));
    _mm256_storeu_ps (out + 24, _mm256_permute2f128_ps (u2, u3, 0x31));
}

// With s = 1 the output index is 4p + k, so the four results of one p lie next to each other. The
// butterfly yields them as one register per k, hence the transposition. Eight values of p fill 32
// consecutive floats in each of yr and yi, starting at 4p.
inline void firstStageStore (float* yr, float* yi, const float* tw, int m, int p, V8 a, V8 b, V8 c, V8 d)
{
    const __m256 w[6] = { _mm256_loadu_ps (tw + p),         _mm256_loadu_ps (tw + m + p),
                          _mm256_loadu_ps (tw + 2 * m + p), _mm256_loadu_ps (tw + 3 * m + p),
                          _mm256_loadu_ps (tw + 4 * m + p), _mm256_loadu_ps (tw + 5 * m + p) };
    V8 y[4];
    butterfly4 (a, b, c, d, w, y);
    storeTransposed (yr + 4 * p, y[0].re, y[1].re, y[2].re, y[3].re);
    storeTransposed (yi + 4 * p, y[0].im, y[1].im, y[2].im, y[3].im);
}
} // namespace

// The four inputs of a butterfly lie m apart, so one call reads 4m values from each array. There
// is no scalar tail: an m that is not a multiple of 8 would make the last block run past its
// quarter.
void radix4First (const float* xr, const float* xi, float* yr, float* yi, const float* tw, int m)
{
    for (int p = 0; p < m; p += 8)
        firstStageStore (yr, yi, tw, m, p, load (xr + p, xi + p), load (xr + m + p, xi + m + p),
                         load (xr + 2 * m + p, xi + 2 * m + p), load (xr + 3 * m + p, xi + 3 * m + p));
}

// Offsets into x are doubled because each complex value takes two floats; the twiddle and output
// offsets stay the same as for split input.
void radix4FirstInterleaved (const float* x, float* yr, float* yi, const float* tw, int m)
{
    for (int p = 0; p < m; p += 8)
        firstStageStore (yr, yi, tw, m, p, loadInterleaved (x + 2 * p), loadInterleaved (x + 2 * (m + p)),
                         loadInterleaved (x + 2 * (2 * m + p)), loadInterleaved (x + 2 * (3 * m + p)));
}

void radix4Pairs (const float* xr, const float* xi, float* yr, float* yi, const float* tw, int m)
{
    // Lanes 0..3 are q = 0..3 of p, lanes 4..7 those of p + 1.
    for (int p = 0; p < m; p += 2, tw += 48)
    {
        // The twiddles are already laid out per lane, four copies for p and four for p + 1, so
        // plain loads suffice. The step of 48 floats is six vectors of eight, and tw must advance
        // together with p.
        const __m256 w[6] = { _mm256_loadu_ps (tw),      _mm256_loadu_ps (tw + 8),  _mm256_loadu_ps (tw + 16),
                              _mm256_loadu_ps (tw + 24), _mm256_loadu_ps (tw + 32), _mm256_loadu_ps (tw + 40) };
        V8 y[4];
        butterfly4 (load (xr + 4 * p, xi + 4 * p), load (xr + 4 * (p + m), xi + 4 * (p + m)),
                    load (xr + 4 * (p + 2 * m), xi + 4 * (p + 2 * m)), load (xr + 4 * (p + 3 * m), xi + 4 * (p + 3 * m)),
                    w, y);
        float* outR = yr + 16 * p;
        float* outI = yi + 16 * p;
        // Output k of p belongs at 16p + 4k + q. The low halves of y[0] to y[3] are the results of
        // p and fill floats 0 to 15; the high halves are those of p + 1 and fill floats 16 to 31.
        _mm256_storeu_ps (outR, _mm256_permute2f128_ps (y[0].re, y[1].re, 0x20));
        _mm256_storeu_ps (outR + 8, _mm256_permute2f128_ps (y[2].re, y[3].re, 0x20));
        _mm256_storeu_ps (outR + 16, _mm256_permute2f128_ps (y[0].re, y[1].re, 0x31));
        _mm256_storeu_ps (outR + 24, _mm256_permute2f128_ps (y[2].re, y[3].re, 0x31));
        _mm256_storeu_ps (outI, _mm256_permute2f128_ps (y[0].im, y[1].im, 0x20));
        _mm256_storeu_ps (outI + 8, _mm256_permute2f128_ps (y[2].im, y[3].im, 0x20));
        _mm256_storeu_ps (outI + 16, _mm256_permute2f128_ps (y[0].im, y[1].im, 0x31));
        _mm256_storeu_ps (outI + 24, _mm256_permute2f128_ps (y[2].im, y[3].im, 0x31));
    }
}

// All s values of q share the twiddles of their p, so each factor is broadcast to the eight lanes
// once per p. The vectors run along q, which is why s must be a multiple of 8 while m may be any
// count, including 1.
void radix4Wide (const float* xr, const float* xi, float* yr, float* yi, const float* tw, int m, int s)
{
    for (int p = 0; p < m; ++p)
    {
        const __m256 w[6] = { _mm256_broadcast_ss (tw + p),         _mm256_broadcast_ss (tw + m + p),
                              _mm256_broadcast_ss (tw + 2 * m + p), _mm256_broadcast_ss (tw + 3 * m + p),
                              _mm256_broadcast_ss (tw + 4 * m + p), _mm256_broadcast_ss (tw + 5 * m + p) };
        const int a0 = s * p, b0 = s * (p + m), c0 = s * (p + 2 * m), d0 = s * (p + 3 * m);
        // Output k of this p starts at s·(4p + k). With s = 16 and p = 1, y0 is 64 and k = 2
        // writes floats 96 to 111.
        const int y0 = s * (4 * p);
        for (int q = 0; q < s; q += 8)
        {
            V8 y[4];
            butterfly4 (load (xr + a0 + q, xi + a0 + q), load (xr + b0 + q, xi + b0 + q),
                        load (xr + c0 + q, xi + c0 + q), load (xr + d0 + q, xi + d0 + q), w, y);
            for (int k = 0; k < 4; ++k)
                store (yr + y0 + k * s + q, yi + y0 + k * s + q, y[k]);
        }
    }
}

// With m = 1 the only p is 0, and its twiddles would all be 1, so the bare DFT is enough and no
// table is passed.
void radix4Last (const float* xr, const float* xi, float* yr, float* yi, int s)
{
    for (int q = 0; q < s; q += 8)
    {
        V8 y[4];
        dft4 (load (xr + q, xi + q), load (xr + s + q, xi + s + q), load (xr + 2 * s + q, xi + 2 * s + q),
              load (xr + 3 * s + q, xi + 3 * s + q), y);
        for (int k = 0; k < 4; ++k)
            store (yr + k * s + q, yi + k * s + q, y[k]);
    }
}

void radix8Last (const float* xr, const float* xi, float* yr, float* yi, int s)
{
    // cos(π/4), the size of both parts of the odd rotations for k = 1 and k = 3.
    const __m256 r = _mm256_set1_ps (0.70710678118654752f);
    const __m256 zero = _mm256_setzero_ps();
    for (int q = 0; q < s; q += 8)
    {
        // The 8-point DFT is split into two 4-point ones: e over inputs 0, 2, 4, 6 and o over
        // inputs 1, 3, 5, 7. After o[k] is rotated, e[k] + o[k] is output k and e[k] - o[k] is
        // output k + 4.
        V8 e[4], o[4];
        dft4 (load (xr + q, xi + q), load (xr + 2 * s + q, xi + 2 * s + q), load (xr + 4 * s + q, xi + 4 * s + q),
              load (xr + 6 * s + q, xi + 6 * s + q), e);
        dft4 (load (xr + s + q, xi + s + q), load (xr + 3 * s + q, xi + 3 * s + q),
              load (xr + 5 * s + q, xi + 5 * s + q), load (xr + 7 * s + q, xi + 7 * s + q), o);
        // o[k] ·= e^(-iπk/4)
        o[1] = { _mm256_mul_ps (r, _mm256_add_ps (o[1].re, o[1].im)), _mm256_mul_ps (r, _mm256_sub_ps (o[1].im, o[1].re)) };
        // Multiplying by -i swaps the parts and negates the new imaginary one. The braced value is
        // complete before it is assigned, so both parts read the old o[2].
        o[2] = { o[2].im, _mm256_sub_ps (zero, o[2].re) };
        o[3] = { _mm256_mul_ps (r, _mm256_sub_ps (o[3].im, o[3].re)),
                 _mm256_sub_ps (zero, _mm256_mul_ps (r, _mm256_add_ps (o[3].re, o[3].im))) };
        for (int k = 0; k < 4; ++k)
        {
            store (yr + k * s + q, yi + k * s + q, add (e[k], o[k]));
            store (yr + (k + 4) * s + q, yi + (k + 4) * s + q, sub (e[k], o[k]));
        }
    }
}

int realForwardPass (float* dst, const float* zr, const float* zi, const float* cosT, const float* sinT,
                     int m, bool split)
{
    const __m256 half = _mm256_set1_ps (0.5f);
    // Bins k..k+7 pair with j+7..j; the scalar tail of the caller does the rest up to m/2.
    int k = 1;
    // The strict bound keeps the low block k..k+7 below m/2 and its mirror block above it, so they
    // never overlap. For m = 32 one block handles bins 1 to 8 and 24 to 31, and 9 is returned. Bin
    // 0 and the Nyquist value are not written here.
    for (; k + 7 < m / 2; k += 8)
    {
        const int j = m - k - 7;
        const __m256 zkr = _mm256_loadu_ps (zr + k), zki = _mm256_loadu_ps (zi + k);
        const __m256 zjr = reversed (_mm256_loadu_ps (zr + j)), zji = reversed (_mm256_loadu_ps (zi + j));
        // fe = (z[k] + conj z[m-k]) / 2 is the spectrum of the even samples and fo = (z[k] - conj
        // z[m-k]) / 2i that of the odd ones. Dividing by i is why forV comes from the imaginary
        // parts and foi from the real ones.
        const __m256 fer = _mm256_mul_ps (half, _mm256_add_ps (zkr, zjr));
        const __m256 fei = _mm256_mul_ps (half, _mm256_sub_ps (zki, zji));
        const __m256 forV = _mm256_mul_ps (half, _mm256_add_ps (zki, zji));
        const __m256 foi = _mm256_mul_ps (half, _mm256_sub_ps (zjr, zkr));
        const __m256 wr = _mm256_loadu_ps (cosT + k), ws = _mm256_loadu_ps (sinT + k);
        // (wr - i·ws)·(forV + i·foi)
        const __m256 pr = _mm256_fmadd_ps (wr, forV, _mm256_mul_ps (ws, foi));
        const __m256 pi = _mm256_fmsub_ps (wr, foi, _mm256_mul_ps (ws, forV));
        // Bin k is fe + w·fo and bin m - k is conj (fe - w·fo), so one product serves both. The
        // mirrored results are turned back into ascending order before they are stored at j.
        const __m256 kr = _mm256_add_ps (fer, pr), ki = _mm256_add_ps (fei, pi);
        const __m256 jr = reversed (_mm256_sub_ps (fer, pr)), ji = reversed (_mm256_sub_ps (pi, fei));
        if (split)
        {
            _mm256_storeu_ps (dst + k, kr);
            _mm256_storeu_ps (dst + m + k, ki);
            _mm256_storeu_ps (dst + j, jr);
            _mm256_storeu_ps (dst + m + j, ji);
        }
        else
        {
            storeInterleaved (dst + 2 * k, kr, ki);
            storeInterleaved (dst + 2 * j, jr, ji);
        }
    }
    return k;
}

int realInversePass (float* zr, float* zi, const float* spectrum, const float* cosT, const float* sinT,
                     int m, bool split)
{
    int k = 1;
    // Unlike the forward pass, this one runs over the full range, because each step writes only
    // z[k..k+7] and reads the mirror bins just as partners. For m = 32 the blocks start at 1, 9
    // and 17, and 25 is returned.
    for (; k + 7 < m; k += 8)
    {
        const int j = m - k - 7;
        V8 xk, xj;
        if (split)
        {
            xk = load (spectrum + k, spectrum + m + k);
            xj = load (spectrum + j, spectrum + m + j);
        }
        else
        {
            xk = loadInterleaved (spectrum + 2 * k);
            xj = loadInterleaved (spectrum + 2 * j);
        }
        const __m256 xjr = reversed (xj.re), xji = reversed (xj.im);
        // fe = x[k] + conj x[m-k] and d = x[k] - conj x[m-k], with d then rotated by cos + i·sin,
        // the opposite direction to the forward pass. The halves are left out, so z comes out at
        // twice the size the forward split would pair with.
        const __m256 fer = _mm256_add_ps (xk.re, xjr);
        const __m256 fei = _mm256_sub_ps (xk.im, xji);
        const __m256 dr = _mm256_sub_ps (xk.re, xjr);
        const __m256 di = _mm256_add_ps (xk.im, xji);
        const __m256 wr = _mm256_loadu_ps (cosT + k), wi = _mm256_loadu_ps (sinT + k);
        const __m256 forV = _mm256_fmsub_ps (dr, wr, _mm256_mul_ps (di, wi));
        const __m256 foi = _mm256_fmadd_ps (dr, wi, _mm256_mul_ps (di, wr));
        // Stores conj (fe + i·fo). Conjugating before and after a forward transform gives an
        // unscaled inverse, so the same forward stages serve both directions; interleaveConjugate
        // supplies the closing conjugation.
        _mm256_storeu_ps (zr + k, _mm256_sub_ps (fer, foi));
        _mm256_storeu_ps (zi + k, _mm256_sub_ps (_mm256_setzero_ps(), _mm256_add_ps (fei, forV)));
    }
    return k;
}

int interleaveConjugate (float* dst, const float* yr, const float* yi, int pairs)
{
    // -0.0f has only the sign bit set, so the XOR negates each lane exactly, zeros included. With
    // pairs = 20 the loop handles 16 and returns 16, leaving four to the caller.
    const __m256 sign = _mm256_set1_ps (-0.0f);
    int p = 0;
    for (; p + 7 < pairs; p += 8)
        storeInterleaved (dst + 2 * p, _mm256_loadu_ps (yr + p), _mm256_xor_ps (_mm256_loadu_ps (yi + p), sign));
    return p;
}
} // namespace tvnf::fft::avx2
