/*
 * Computes forward complex transforms of power-of-two length with the Stockham method, which sorts
 * as it goes and needs no bit reversal. init allocates two split buffers and the twiddle table;
 * each stage in run then reads one buffer and writes the other, so the caller gets back the index
 * of the buffer that holds the result. The instruction set is fixed at init because the twiddle
 * layout depends on it. run walks the table in the order init filled it, so stage order, kernel
 * choice and layout must change together.
 */
#include "dsp/basics/CtvnfComplexFft.h"

#include "dsp/basics/tvnfMemory.h"

#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#define TVNF_FFT_SSE 1
#endif

namespace tvnf::fft
{
Isa detectIsa()
{
    // Worked out once, on the first call; the language makes this initialisation safe across
    // threads. AVX2 counts only together with FMA, while SSE2 is settled at build time.
    static const Isa best = []
    {
#if TVNF_FFT_HAVE_AVX2
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return Isa::avx2;
#endif
#if TVNF_FFT_SSE
        return Isa::sse2;
#else
        return Isa::scalar;
#endif
    }();
    return best;
}

bool isAvailable (Isa isa)
{
    // Relies on the enumerators rising from scalar through sse2 to avx2, so that a level includes
    // those below it.
    return static_cast<int> (isa) <= static_cast<int> (detectIsa());
}

const char* isaName (Isa isa)
{
    switch (isa)
    {
        case Isa::avx2: return "avx2";
        case Isa::sse2: return "sse2";
        case Isa::scalar: break;
    }
    // Reached by scalar and by any value outside the enumeration, so the result is never null.
    return "scalar";
}
} // namespace tvnf::fft

namespace
{
#if TVNF_FFT_SSE
// Four complex numbers, one per lane, with real and imaginary parts in separate registers.
struct V4
{
    __m128 re, im;
};

// Multiplies each lane by its own twiddle wr + i·wi.
inline V4 cmul (V4 a, __m128 wr, __m128 wi)
{
    return { _mm_sub_ps (_mm_mul_ps (a.re, wr), _mm_mul_ps (a.im, wi)),
             _mm_add_ps (_mm_mul_ps (a.re, wi), _mm_mul_ps (a.im, wr)) };
}

// One radix-4 butterfly on four lanes: y0 = a+b+c+d, y1..y3 rotated by the twiddles.
inline void butterfly4 (V4 a, V4 b, V4 c, V4 d, const __m128 (&w)[6], V4 (&y)[4])
{
    // Each sum and difference serves two outputs. For inputs 1, 2, 3, 4 and twiddles of 1, apc is
    // 4, amc is -2, bpd is 6 and mj is 2i, so the outputs are 10, -2 + 2i, -2 and -2 - 2i.
    const V4 apc { _mm_add_ps (a.re, c.re), _mm_add_ps (a.im, c.im) };
    const V4 amc { _mm_sub_ps (a.re, c.re), _mm_sub_ps (a.im, c.im) };
    const V4 bpd { _mm_add_ps (b.re, d.re), _mm_add_ps (b.im, d.im) };
    // -i·(b - d)
    const V4 mj { _mm_sub_ps (b.im, d.im), _mm_sub_ps (d.re, b.re) };
    y[0] = { _mm_add_ps (apc.re, bpd.re), _mm_add_ps (apc.im, bpd.im) };
    y[1] = cmul ({ _mm_add_ps (amc.re, mj.re), _mm_add_ps (amc.im, mj.im) }, w[0], w[1]);
    y[2] = cmul ({ _mm_sub_ps (apc.re, bpd.re), _mm_sub_ps (apc.im, bpd.im) }, w[2], w[3]);
    y[3] = cmul ({ _mm_sub_ps (amc.re, mj.re), _mm_sub_ps (amc.im, mj.im) }, w[4], w[5]);
}
#endif

// Radix-4 Stockham stage in scalar code: the reference form, and the path for short
// transforms and platforms without four-lane SIMD.
void radix4Scalar (const float* __restrict xr, const float* __restrict xi, float* __restrict yr,
                   float* __restrict yi, const float* tw, int m, int s)
{
    // The table for one stage is six runs of m floats: real then imaginary parts of the first,
    // second and third twiddle. init writes the same order when usesPairTwiddles is false.
    const float* w1r = tw;
    const float* w1i = tw + m;
    const float* w2r = tw + 2 * m;
    const float* w2i = tw + 3 * m;
    const float* w3r = tw + 4 * m;
    const float* w3i = tw + 5 * m;
    for (int p = 0; p < m; ++p)
    {
        const float c1r = w1r[p], c1i = w1i[p];
        const float c2r = w2r[p], c2i = w2i[p];
        const float c3r = w3r[p], c3i = w3i[p];
        // Inputs lie m groups apart and outputs go to four neighbouring groups, which does the
        // sorting. With m = 4, s = 1 and p = 1 it reads 1, 5, 9, 13 and writes 4 to 7. Source and
        // target must be different buffers.
        const int a0 = s * p, b0 = s * (p + m), c0 = s * (p + 2 * m), d0 = s * (p + 3 * m);
        const int y0 = s * (4 * p);
        for (int q = 0; q < s; ++q)
        {
            const float ar = xr[a0 + q], ai = xi[a0 + q];
            const float br = xr[b0 + q], bi = xi[b0 + q];
            const float cr = xr[c0 + q], ci = xi[c0 + q];
            const float dr = xr[d0 + q], di = xi[d0 + q];
            const float apcr = ar + cr, apci = ai + ci;
            const float amcr = ar - cr, amci = ai - ci;
            const float bpdr = br + dr, bpdi = bi + di;
            // -i·(b - d): the forward (negative exponent) rotation.
            const float mjr = bi - di, mji = dr - br;

            // The first output has a twiddle of 1, so the multiplication is left out.
            yr[y0 + q] = apcr + bpdr;
            yi[y0 + q] = apci + bpdi;

            const float t1r = amcr + mjr, t1i = amci + mji;
            yr[y0 + s + q] = t1r * c1r - t1i * c1i;
            yi[y0 + s + q] = t1r * c1i + t1i * c1r;

            const float t2r = apcr - bpdr, t2i = apci - bpdi;
            yr[y0 + 2 * s + q] = t2r * c2r - t2i * c2i;
            yi[y0 + 2 * s + q] = t2r * c2i + t2i * c2r;

            const float t3r = amcr - mjr, t3i = amci - mji;
            yr[y0 + 3 * s + q] = t3r * c3r - t3i * c3i;
            yi[y0 + 3 * s + q] = t3r * c3i + t3i * c3r;
        }
    }
}

#if TVNF_FFT_SSE
// s >= 4: the inner loop runs over whole groups of four contiguous lanes.
void radix4Wide (const float* xr, const float* xi, float* yr, float* yi, const float* tw, int m, int s)
{
    for (int p = 0; p < m; ++p)
    {
        // One twiddle set serves all s values of q, so each number is spread over the four lanes.
        const __m128 w[6] = { _mm_set1_ps (tw[p]), _mm_set1_ps (tw[m + p]),
                              _mm_set1_ps (tw[2 * m + p]), _mm_set1_ps (tw[3 * m + p]),
                              _mm_set1_ps (tw[4 * m + p]), _mm_set1_ps (tw[5 * m + p]) };
        const int a0 = s * p, b0 = s * (p + m), c0 = s * (p + 2 * m), d0 = s * (p + 3 * m);
        const int y0 = s * (4 * p);
        // s must be a multiple of 4, or the last group would run past its block into the next one.
        for (int q = 0; q < s; q += 4)
        {
            const V4 a { _mm_loadu_ps (xr + a0 + q), _mm_loadu_ps (xi + a0 + q) };
            const V4 b { _mm_loadu_ps (xr + b0 + q), _mm_loadu_ps (xi + b0 + q) };
            const V4 c { _mm_loadu_ps (xr + c0 + q), _mm_loadu_ps (xi + c0 + q) };
            const V4 d { _mm_loadu_ps (xr + d0 + q), _mm_loadu_ps (xi + d0 + q) };
            V4 y[4];
            butterfly4 (a, b, c, d, w, y);
            for (int k = 0; k < 4; ++k)
            {
                _mm_storeu_ps (yr + y0 + k * s + q, y[k].re);
                _mm_storeu_ps (yi + y0 + k * s + q, y[k].im);
            }
        }
    }
}

// s == 1 with m a multiple of 4: four butterflies side by side, then a 4x4 transpose so
// that outputs 4p..4p+3 are stored contiguously.
void radix4First (const float* xr, const float* xi, float* yr, float* yi, const float* tw, int m)
{
    for (int p = 0; p < m; p += 4)
    {
        // Here the lanes are four successive p, each with its own twiddles, so these are loaded
        // side by side and not spread.
        const __m128 w[6] = { _mm_loadu_ps (tw + p), _mm_loadu_ps (tw + m + p),
                              _mm_loadu_ps (tw + 2 * m + p), _mm_loadu_ps (tw + 3 * m + p),
                              _mm_loadu_ps (tw + 4 * m + p), _mm_loadu_ps (tw + 5 * m + p) };
        const V4 a { _mm_loadu_ps (xr + p), _mm_loadu_ps (xi + p) };
        const V4 b { _mm_loadu_ps (xr + m + p), _mm_loadu_ps (xi + m + p) };
        const V4 c { _mm_loadu_ps (xr + 2 * m + p), _mm_loadu_ps (xi + 2 * m + p) };
        const V4 d { _mm_loadu_ps (xr + 3 * m + p), _mm_loadu_ps (xi + 3 * m + p) };
        V4 y[4];
        butterfly4 (a, b, c, d, w, y);
        // Before the transpose, register k holds output k of butterflies p to p + 3. Afterwards
        // register j holds all four outputs of butterfly p + j, which belong at 4·(p + j). For p =
        // 0, r1 thus fills positions 4 to 7.
        __m128 r0 = y[0].re, r1 = y[1].re, r2 = y[2].re, r3 = y[3].re;
        __m128 i0 = y[0].im, i1 = y[1].im, i2 = y[2].im, i3 = y[3].im;
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS (i0, i1, i2, i3);
        float* outR = yr + 4 * p;
        float* outI = yi + 4 * p;
        _mm_storeu_ps (outR, r0);
        _mm_storeu_ps (outR + 4, r1);
        _mm_storeu_ps (outR + 8, r2);
        _mm_storeu_ps (outR + 12, r3);
        _mm_storeu_ps (outI, i0);
        _mm_storeu_ps (outI + 4, i1);
        _mm_storeu_ps (outI + 8, i2);
        _mm_storeu_ps (outI + 12, i3);
    }
}

// Last stage of a transform whose length is 2·4^k: one radix-8 pass (two radix-4 halves and
// the eighth-root rotations) instead of a radix-4 pass and a separate radix-2 pass, so the
// data is swept once less. m = 1, so no stage twiddles; s is a multiple of four.
void radix8Last (const float* xr, const float* xi, float* yr, float* yi, int s)
{
    // The square root of one half, which is both cos and sin of 45 degrees.
    const __m128 r = _mm_set1_ps (0.70710678118654752f);
    for (int q = 0; q < s; q += 4)
    {
        // The eight inputs of a lane group lie s apart, and all are loaded before anything is
        // stored.
        V4 x[8];
        for (int j = 0; j < 8; ++j)
            x[j] = { _mm_loadu_ps (xr + j * s + q), _mm_loadu_ps (xi + j * s + q) };
        // Forward 4-point DFTs of the even and the odd inputs.
        V4 e[4], o[4];
        // The same butterfly as butterfly4 without the twiddle products, since they would all be 1
        // here.
        const auto dft4 = [] (V4 a, V4 b, V4 c, V4 d, V4 (&y)[4]) {
            const V4 apc { _mm_add_ps (a.re, c.re), _mm_add_ps (a.im, c.im) };
            const V4 amc { _mm_sub_ps (a.re, c.re), _mm_sub_ps (a.im, c.im) };
            const V4 bpd { _mm_add_ps (b.re, d.re), _mm_add_ps (b.im, d.im) };
            const V4 mj { _mm_sub_ps (b.im, d.im), _mm_sub_ps (d.re, b.re) }; // -i·(b - d)
            y[0] = { _mm_add_ps (apc.re, bpd.re), _mm_add_ps (apc.im, bpd.im) };
            y[1] = { _mm_add_ps (amc.re, mj.re), _mm_add_ps (amc.im, mj.im) };
            y[2] = { _mm_sub_ps (apc.re, bpd.re), _mm_sub_ps (apc.im, bpd.im) };
            y[3] = { _mm_sub_ps (amc.re, mj.re), _mm_sub_ps (amc.im, mj.im) };
        };
        dft4 (x[0], x[2], x[4], x[6], e);
        dft4 (x[1], x[3], x[5], x[7], o);
        // o[k] ·= e^(-iπk/4)
        o[1] = { _mm_mul_ps (r, _mm_add_ps (o[1].re, o[1].im)), _mm_mul_ps (r, _mm_sub_ps (o[1].im, o[1].re)) };
        // Multiplying by -i needs no product: re + i·im becomes im - i·re.
        o[2] = { o[2].im, _mm_sub_ps (_mm_setzero_ps(), o[2].re) };
        o[3] = { _mm_mul_ps (r, _mm_sub_ps (o[3].im, o[3].re)),
                 _mm_sub_ps (_mm_setzero_ps(), _mm_mul_ps (r, _mm_add_ps (o[3].re, o[3].im))) };
        // Outputs k and k + 4 use the same two terms, because turning by four more eighths of a
        // circle only flips the sign of the odd part.
        for (int k = 0; k < 4; ++k)
        {
            _mm_storeu_ps (yr + k * s + q, _mm_add_ps (e[k].re, o[k].re));
            _mm_storeu_ps (yi + k * s + q, _mm_add_ps (e[k].im, o[k].im));
            _mm_storeu_ps (yr + (k + 4) * s + q, _mm_sub_ps (e[k].re, o[k].re));
            _mm_storeu_ps (yi + (k + 4) * s + q, _mm_sub_ps (e[k].im, o[k].im));
        }
    }
}
#endif
} // namespace


CtvnfComplexFft::~CtvnfComplexFft()
{
    release();
}

// Returns to the empty state. It may run repeatedly, since each pointer is cleared after its block
// is freed; init calls it both before allocating and after a failure. With size 0, run does no
// stage and returns 0.
void CtvnfComplexFft::release()
{
    for (int b = 0; b < 2; ++b)
    {
        if (re[b] != nullptr)
            tvnfFree (re[b]);
        if (im[b] != nullptr)
            tvnfFree (im[b]);
        re[b] = im[b] = nullptr;
    }
    if (stageTwiddles != nullptr)
        tvnfFree (stageTwiddles);
    stageTwiddles = nullptr;
    size = 0;
}

// The one place that decides on the paired layout. init asks it when sizing and filling the table
// and run when choosing the kernel and stepping through the table, so the two cannot disagree. n
// >= 16 means at least four values of p, an even number, so each pair is complete.
bool CtvnfComplexFft::usesPairTwiddles (int n, int s) const
{
    return isa == tvnf::fft::Isa::avx2 && s == 4 && n >= 16;
}

// Sets up for a power-of-two number of points. level has to be one that isAvailable accepts,
// because run calls its kernels without asking the processor again. If an allocation throws, the
// object is left empty and the exception goes on to the caller.
void CtvnfComplexFft::init (int points, tvnf::fft::Isa level)
{
    release();
    isa = level;
    auto allocFloats = [] (int n)
    { return static_cast<float*> (tvnfMalloc (sizeof (float) * static_cast<std::size_t> (n), 32)); };
    try
    {
        for (int b = 0; b < 2; ++b)
        {
            re[b] = allocFloats (points);
            im[b] = allocFloats (points);
        }
        // Three complex twiddles make 6 floats per p, or 24 in the paired layout, which repeats
        // each one four times. 64 points with AVX2 need 96 + 96 + 6 = 198 floats for the stages
        // with n = 64, 16 and 4.
        int twiddleFloats = 0;
        for (int n = points, s = 1; n >= 4; n /= 4, s *= 4)
            twiddleFloats += (usesPairTwiddles (n, s) ? 24 : 6) * (n / 4);
        stageTwiddles = allocFloats (twiddleFloats + 8);

        const double twoPi = 6.283185307179586476925;
        float* tw = stageTwiddles;
        for (int n = points, s = 1; n >= 4; n /= 4, s *= 4)
        {
            const int q = n / 4;
            const bool pairs = usesPairTwiddles (n, s);
            for (int p = 0; p < q; ++p)
                for (int j = 1; j <= 3; ++j)
                {
                    // Each angle is computed afresh in double and rounded to float only after cos
                    // and sin, so errors do not build up along the table. For n = 16, p = 2, j = 1
                    // the angle is -π/4.
                    const double angle = -twoPi * j * p / n;
                    const float c = static_cast<float> (std::cos (angle));
                    const float sn = static_cast<float> (std::sin (angle));
                    if (pairs)
                    {
                        // Six vectors of eight per pair of p; p's four lanes, then p + 1's.
                        float* slot = tw + 48 * (p / 2) + 4 * (p % 2);
                        // With s = 4, the four values of q under one p share a twiddle, so an
                        // eight-lane vector takes p in its lower half and p + 1 in its upper. For
                        // p = 3 and j = 2, slot is tw + 52, the cosines go to tw + 68 to 71 and
                        // the sines to tw + 76 to 79.
                        for (int lane = 0; lane < 4; ++lane)
                        {
                            slot[16 * (j - 1) + lane] = c;
                            slot[16 * (j - 1) + 8 + lane] = sn;
                        }
                    }
                    else
                    {
                        // For j = 2 the cosine goes to run 2 and the sine to run 3, where
                        // radix4Scalar looks for w2r and w2i.
                        tw[(2 * j - 2) * q + p] = c;
                        tw[(2 * j - 1) * q + p] = sn;
                    }
                }
            tw += (pairs ? 24 : 6) * q;
        }
        size = points;
    }
    catch (...)
    {
        release();
        throw;
    }
}

// Expects the input in re[0] and im[0] and returns which buffer holds the output. Later stages
// write into buffer 0 again, so the input has to be filled in anew before each call.
int CtvnfComplexFft::transform()
{
    return run (nullptr);
}

// Takes size pairs of real and imaginary part from x. The direct route starts at 32 points because
// the first stage then has m >= 8 and a multiple of 8, the condition under which run picks the
// kernel that reads pairs; shorter input is split into buffer 0 first.
int CtvnfComplexFft::transformInterleaved (const float* x)
{
    // The eight-lane first stage reads the pairs itself and saves a pass over the data.
    if (isa == tvnf::fft::Isa::avx2 && size >= 32)
        return run (x);
    float* __restrict zr = re[0];
    float* __restrict zi = im[0];
    int k = 0;
#if TVNF_FFT_SSE
    if (isa != tvnf::fft::Isa::scalar)
        for (; k + 3 < size; k += 4)
        {
            // lo holds r0 i0 r1 i1 and hi holds r2 i2 r3 i3; the two shuffles pick r0 r1 r2 r3 and
            // i0 i1 i2 i3.
            const __m128 lo = _mm_loadu_ps (x + 2 * k);
            const __m128 hi = _mm_loadu_ps (x + 2 * k + 4);
            _mm_storeu_ps (zr + k, _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (zi + k, _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1)));
        }
#endif
    // Takes what the vector loop left: everything at scalar level, or a length below 4.
    for (; k < size; ++k)
    {
        zr[k] = x[2 * k];
        zi[k] = x[2 * k + 1];
    }
    return run (nullptr);
}

// Runs the stages and returns the index of the result buffer. A non-null interleaved replaces
// buffer 0 as the source of the first stage only, and only in the eight-lane kernel, so
// transformInterleaved passes it just when that kernel will be chosen.
int CtvnfComplexFft::run (const float* interleaved)
{
    using tvnf::fft::Isa;
    int src = 0;
    int s = 1;
    const float* tw = stageTwiddles;
    // n shrinks by 4 as s grows by 4, so n·s stays equal to size. 32 points run as n = 32, s = 1
    // and then n = 8, s = 4, where the radix-8 pass can finish.
    for (int n = size; n >= 4; n /= 4)
    {
        const int m = n / 4;
        const float* xr = re[src];
        const float* xi = im[src];
        float* yr = re[1 - src];
        float* yi = im[1 - src];
        bool done = false;
#if TVNF_FFT_HAVE_AVX2
        if (isa == Isa::avx2)
        {
            // Assumes that an eight-lane kernel fits and takes it back in the last branch, so the
            // stage falls through to the narrower code.
            done = true;
            if (n == 8 && s % 8 == 0)
            {
                tvnf::fft::avx2::radix8Last (xr, xi, yr, yi, s);
                return 1 - src;
            }
            if (n == 4 && s % 8 == 0)
                tvnf::fft::avx2::radix4Last (xr, xi, yr, yi, s);
            else if (s == 1 && m % 8 == 0)
            {
                if (interleaved != nullptr)
                    tvnf::fft::avx2::radix4FirstInterleaved (interleaved, yr, yi, tw, m);
                else
                    tvnf::fft::avx2::radix4First (xr, xi, yr, yi, tw, m);
            }
            else if (usesPairTwiddles (n, s))
                tvnf::fft::avx2::radix4Pairs (xr, xi, yr, yi, tw, m);
            else if (s % 8 == 0)
                tvnf::fft::avx2::radix4Wide (xr, xi, yr, yi, tw, m, s);
            else
                done = false;
        }
#endif
#if TVNF_FFT_SSE
        // Also serves AVX2 stages too small for eight lanes. At 16 points the first stage has m =
        // 4 and goes to radix4First, the second has s = 4 and goes to radix4Wide.
        if (! done && isa != Isa::scalar)
        {
            done = true;
            if (n == 8 && s % 4 == 0)
            {
                radix8Last (xr, xi, yr, yi, s);
                return 1 - src;
            }
            if (s >= 4)
                radix4Wide (xr, xi, yr, yi, tw, m, s);
            else if (s == 1 && m % 4 == 0)
                radix4First (xr, xi, yr, yi, tw, m);
            else
                done = false;
        }
#endif
        // With SIMD on, this is left for the first stage of 4 or 8 points, where m is 1 or 2 and s
        // is 1.
        if (! done)
            radix4Scalar (xr, xi, yr, yi, tw, m, s);
        // Must step by exactly what init wrote for this stage, or all later stages read wrong
        // twiddles.
        tw += (usesPairTwiddles (n, s) ? 24 : 6) * m;
        s *= 4;
        src = 1 - src;
        if (n == 4)
            return src;
    }

    // A factor of 2 remains when the length is 2·4^k and no radix-8 pass took it, as with 8
    // points, where s ends at 4. A length of 1 skips this and stays in buffer 0.
    if (size / s == 2)
    {
        const float* __restrict xr = re[src];
        const float* __restrict xi = im[src];
        float* __restrict yr = re[1 - src];
        float* __restrict yi = im[1 - src];
        int q = 0;
#if TVNF_FFT_SSE
        if (isa != Isa::scalar)
            for (; q + 3 < s; q += 4)
            {
                const __m128 ar = _mm_loadu_ps (xr + q), ai = _mm_loadu_ps (xi + q);
                const __m128 br = _mm_loadu_ps (xr + q + s), bi = _mm_loadu_ps (xi + q + s);
                _mm_storeu_ps (yr + q, _mm_add_ps (ar, br));
                _mm_storeu_ps (yi + q, _mm_add_ps (ai, bi));
                _mm_storeu_ps (yr + q + s, _mm_sub_ps (ar, br));
                _mm_storeu_ps (yi + q + s, _mm_sub_ps (ai, bi));
            }
#endif
        // Does the whole pass at scalar level, and the single pair of a 2-point transform, where s
        // is 1.
        for (; q < s; ++q)
        {
            const float ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
            yr[q] = ar + br;
            yi[q] = ai + bi;
            yr[q + s] = ar - br;
            yi[q + s] = ai - bi;
        }
        src = 1 - src;
    }
    return src;
}
