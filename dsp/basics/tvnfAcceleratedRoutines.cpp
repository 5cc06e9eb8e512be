// The accelerated fill of the routine table. On this platform there is no vector library,
// so these are portable stand-ins that give the platform back end's results: split spectra,
// atan2 phases at every bin (0 at bin 0 for a non-negative DC), |DC| at bin 0 of the
// magnitude, searches that report the true extreme of a non-empty array, the four-lane
// phase wrap and the padded square root.

#include "dsp/basics/CtvnfFFTAltiVec.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfVectorKernels.h"

#include <cmath>
#include <cstring>

namespace
{
namespace k = tvnf::kernels;

float* mallocFloat (int n)
{
    return static_cast<float*> (tvnfMalloc (4 * static_cast<std::size_t> (n), 16));
}

// The outputs are preset like the generic search; a non-empty array then always reports
// its real extreme (first occurrence), whatever its values.
void findMax (const float* x, float* max, int32_t* index, int n)
{
    *max = -1e37f;
    *index = 0;
    if (n <= 0)
        return;
    float best = x[0];
    int32_t at = 0;
    for (int i = 1; i < n; ++i)
        if (x[i] > best)
        {
            best = x[i];
            at = i;
        }
    *max = best;
    *index = at;
}

void findMin (const float* x, float* min, int32_t* index, int n)
{
    *min = 1e37f;
    *index = 0;
    if (n <= 0)
        return;
    float best = x[0];
    int32_t at = 0;
    for (int i = 1; i < n; ++i)
        if (x[i] < best)
        {
            best = x[i];
            at = i;
        }
    *min = best;
    *index = at;
}

void logClamped (float* a, int n, float floor, float)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::log (a[i] < floor ? floor : a[i]);
}

void spectrumPack (float* spectrum, const float* re, const float* im, int N)
{
    std::memcpy (spectrum, re, sizeof (float) * static_cast<std::size_t> (N / 2 + 1));
    if (N / 2 > 1)
        std::memcpy (spectrum + N / 2 + 1, im, sizeof (float) * static_cast<std::size_t> (N / 2 - 1));
}

void spectrumUnpack (float* re, float* im, const float* spectrum, int N)
{
    std::memcpy (re, spectrum, sizeof (float) * static_cast<std::size_t> (N / 2 + 1));
    if (N / 2 > 1)
        std::memcpy (im, spectrum + N / 2 + 1, sizeof (float) * static_cast<std::size_t> (N / 2 - 1));
}

void complexAdd (float* a, const float* b, int numBins)
{
    tvnfAdd (a, b, 2 * numBins);
}

void complexMul (float* a, const float* b, int numBins)
{
    a[0] *= b[0];
    if (numBins < 2)
    {
        a[1] *= b[1];
        return;
    }
    a[numBins] *= b[numBins];
    float* ar = a;
    float* ai = a + numBins;
    const float* br = b;
    const float* bi = b + numBins;
    for (int i = 1; i < numBins; ++i)
    {
        const float xr = ar[i], xi = ai[i];
        ar[i] = xr * br[i] - xi * bi[i];
        ai[i] = xr * bi[i] + xi * br[i];
    }
}

void nop()
{
}

// atan2 without branches, so that the compiler can do eight bins at a time: the angle of the
// smaller over the larger magnitude on [0, 1] from a degree-15 odd polynomial (absolute error
// below 1e-7), then the octant and quadrant. Within 2 ulp of the correctly rounded angle, and
// exact on the axes: atan2 (+-0, x < 0) and atan2 (+-0, -0) give +-pi, x = 0 gives +-pi/2.
inline float angleOf (float y, float x)
{
    const float ax = std::fabs (x), ay = std::fabs (y);
    const bool steep = ay > ax;
    const float num = steep ? ax : ay;
    const float den = steep ? ay : ax;
    // num is 0 when den is: the division by 1 then gives 0 without a branch around it.
    const float t = num / (den > 0.0f ? den : 1.0f);
    const float s = t * t;
    float u = 0.00282363896258175373077393f;
    u = u * s - 0.0159569028764963150024414f;
    u = u * s + 0.0425049886107444763183594f;
    u = u * s - 0.0748900920152664184570312f;
    u = u * s + 0.106347933411598205566406f;
    u = u * s - 0.142027363181114196777344f;
    u = u * s + 0.199926957488059997558594f;
    u = u * s - 0.333331018686294555664062f;
    const float a = u * s * t + t;
    const float octant = steep ? k::halfPi - a : a;
    const float quadrant = std::signbit (x) ? k::pi - octant : octant;
    return std::copysign (quadrant, y);
}

void phase (float* ph, const float* spectrum, int numBins)
{
    ph[0] = std::atan2 (0.0f, spectrum[0]);
    const float* re = spectrum;
    const float* im = spectrum + numBins;
    for (int i = 1; i < numBins; ++i)
        ph[i] = angleOf (im[i], re[i]);
}

// Bin 0 is taken as the single complex number (DC + i·Nyquist).
void complexMulAdd (float* acc, const float* b, const float* c, int numBins)
{
    for (int i = 0; i < numBins; ++i)
    {
        const float br = b[i], bi = b[numBins + i];
        const float cr = c[i], ci = c[numBins + i];
        acc[i] += br * cr - bi * ci;
        acc[numBins + i] += br * ci + bi * cr;
    }
}

void magnitude (float* mag, const float* spectrum, int numBins)
{
    mag[0] = std::fabs (spectrum[0]);
    for (int i = 1; i < numBins; ++i)
    {
        const float re = spectrum[i], im = spectrum[numBins + i];
        mag[i] = std::sqrt (re * re + im * im);
    }
}

void conjugate (float* spectrum, int N)
{
    for (int i = N / 2 + 1; i < N; ++i)
        spectrum[i] = -spectrum[i];
}

// The whole blocks of four take the floor by truncation with a -1 correction for negative
// values (so an exact negative integer is lowered by one); the tail uses floor.
void princArg (float* dst, const float* src, int n)
{
    const int blocks = n & ~3;
    for (int i = 0; i < blocks; ++i)
    {
        const float x = src[i] + k::pi;
        const float v = x * k::minusInvTwoPi;
        const float fl = static_cast<float> (static_cast<int32_t> (v)) - (v < 0.0f ? 1.0f : 0.0f);
        dst[i] = x + k::pi + k::twoPi * fl;
    }
    for (int i = blocks; i < n; ++i)
    {
        const float x = src[i] + k::pi;
        dst[i] = x + k::pi + k::twoPi * std::floor (x * k::minusInvTwoPi);
    }
}

// Works on whole groups of four: storage must be padded to a multiple of four floats.
void sqrtAligned (float* a, int n)
{
    const int padded = (n + 3) & ~3;
    for (int i = 0; i < padded; ++i)
        a[i] = std::sqrt (a[i]);
}

int realIndex (int bin, int)
{
    return bin;
}

int imagIndex (int bin, int halfSize)
{
    return bin + halfSize;
}
} // namespace

// Installed on top of the generic fill (see tvnfInstallAcceleratedTable): only the entries
// whose accelerated behaviour differs are replaced; the shared kernels stay as the generic fill
// set them.
void tvnfFillAcceleratedEntries()
{
    tvnfMallocFloat = mallocFloat;
    tvnfFindMax = findMax;
    tvnfFindMin = findMin;
    tvnfLog = logClamped;
    tvnfSpectrumPack = spectrumPack;
    tvnfSpectrumUnpack = spectrumUnpack;
    tvnfComplexAdd = complexAdd;
    tvnfComplexMul = complexMul;
    tvnfNop = nop;
    tvnfPhase = phase;
    tvnfComplexMulAdd = complexMulAdd;
    tvnfMagnitude = magnitude;
    tvnfConjugate = conjugate;
    tvnfPrincArg = princArg;
    tvnfFFTCreate = tvnfFFTCreateAccelerated;
    tvnfFFTDestroy = tvnfFFTDestroyAccelerated;
    tvnfRealIndex = realIndex;
    tvnfImagIndex = imagIndex;
    tvnfSqrtAligned = sqrtAligned;
}
