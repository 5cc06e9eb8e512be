// The generic fill of the routine table: portable code, interleaved spectra.

#include "dsp/basics/CtvnfFFTGen.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfVectorKernels.h"

#include <cmath>

namespace
{
namespace k = tvnf::kernels;

// n is widened before the multiplication, so the byte count is not computed in int, where 2^29
// floats would already overflow.
float* mallocFloat (int n)
{
    return static_cast<float*> (tvnfMalloc (4 * static_cast<std::size_t> (n), 8));
}

// The strict comparison keeps the first of equal maxima: {1, 3, 3} gives index 1. The presets
// -1e37 and 0 are returned for an empty array, and also when no element exceeds -1e37; a NaN never
// compares greater and is passed over.
void findMax (const float* x, float* max, int32_t* index, int n)
{
    float best = -1e37f;
    int32_t at = 0;
    for (int i = 0; i < n; ++i)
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
    float best = 1e37f;
    int32_t at = 0;
    for (int i = 0; i < n; ++i)
        if (x[i] < best)
        {
            best = x[i];
            at = i;
        }
    *min = best;
    *index = at;
}

// An element below floor yields log (replacement), not log (floor), so the two can be chosen
// independently. An element equal to floor keeps its own logarithm.
void logGuarded (float* a, int n, float floor, float replacement)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::log (a[i] < floor ? replacement : a[i]);
}

void spectrumPack (float* spectrum, const float* re, const float* im, int N)
{
    // The imaginary parts of DC and Nyquist are zero for a real signal, so the Nyquist real part
    // takes slot 1. im starts at bin 1, hence the b - 1: for N = 8 the result is re0 re4 re1 im0
    // re2 im1 re3 im2.
    spectrum[0] = re[0];
    spectrum[1] = re[N / 2];
    for (int b = 1; b < N / 2; ++b)
    {
        spectrum[2 * b] = re[b];
        spectrum[2 * b + 1] = im[b - 1];
    }
}

// Exact inverse of spectrumPack: re receives N/2 + 1 values and im N/2 - 1.
void spectrumUnpack (float* re, float* im, const float* spectrum, int N)
{
    re[0] = spectrum[0];
    re[N / 2] = spectrum[1];
    for (int b = 1; b < N / 2; ++b)
    {
        re[b] = spectrum[2 * b];
        im[b - 1] = spectrum[2 * b + 1];
    }
}

// Addition is the same for real and imaginary parts, so the packed bin 0 needs no special case.
void complexAdd (float* a, const float* b, int numBins)
{
    tvnfAdd (a, b, 2 * numBins);
}

void complexMul (float* a, const float* b, int numBins)
{
    // Slots 0 and 1 are two independent reals, DC and Nyquist, and must not be mixed by a complex
    // product.
    a[0] *= b[0];
    a[1] *= b[1];
    for (int i = 1; i < numBins; ++i)
    {
        // Both parts are copied first because a[2 * i] is overwritten before the imaginary part is
        // computed.
        const float ar = a[2 * i], ai = a[2 * i + 1];
        const float br = b[2 * i], bi = b[2 * i + 1];
        a[2 * i] = ar * br - ai * bi;
        a[2 * i + 1] = ar * bi + ai * br;
    }
}

void nop()
{
}

void phase (float* ph, const float* spectrum, int numBins)
{
    // Bin 0 gets a constant, whatever the sign of DC.
    ph[0] = k::pi;
    for (int i = 1; i < numBins; ++i)
    {
        const float re = spectrum[2 * i], im = spectrum[2 * i + 1];
        ph[i] = (re == 0.0f && im != 0.0f) ? k::halfPi : std::atan2 (im, re);
    }
}

void complexMulAdd (float* acc, const float* b, const float* c, int numBins)
{
    // DC and Nyquist accumulate as separate reals here, whereas the accelerated routine treats bin
    // 0 as one complex number.
    acc[0] += b[0] * c[0];
    acc[1] += b[1] * c[1];
    for (int i = 1; i < numBins; ++i)
    {
        const float br = b[2 * i], bi = b[2 * i + 1];
        const float cr = c[2 * i], ci = c[2 * i + 1];
        acc[2 * i] += br * cr - bi * ci;
        acc[2 * i + 1] += br * ci + bi * cr;
    }
}

void magnitude (float* mag, const float* spectrum, int numBins)
{
    // Only DC counts for bin 0; the Nyquist value in slot 1 does not appear in the output.
    mag[0] = std::fabs (spectrum[0]);
    for (int i = 1; i < numBins; ++i)
    {
        const float re = spectrum[2 * i], im = spectrum[2 * i + 1];
        mag[i] = std::sqrt (re * re + im * im);
    }
}

void conjugate (float* spectrum, int N)
{
    // Starts at 3 because slot 1 is the real Nyquist value. For N = 8 it negates slots 3, 5 and 7.
    for (int i = 3; i < N; i += 2)
        spectrum[i] = -spectrum[i];
}

// Wraps a phase into (-π, π], up to rounding, by adding a whole number of turns. For 4.0, x is
// 7.14, the floor of -1.14 is -2, and the result is 4 + 2π - 4π = -2.28.
void princArg (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float x = src[i] + k::pi;
        dst[i] = x + k::pi + k::twoPi * std::floor (x * k::minusInvTwoPi);
    }
}
} // namespace

// Clearing the caller's pointer makes a second call harmless; p itself must not be null.
void tvnfFreeFloatPortable (float** p)
{
    if (*p != nullptr)
        tvnfFree (*p);
    *p = nullptr;
}

// Must run before the accelerated fill, which replaces only some entries and relies on the rest
// being set here. The spectrum routines and the FFT pair assume one common layout, so they have to
// be exchanged together.
void tvnfFillGenericEntries()
{
    tvnfMallocFloat = mallocFloat;
    tvnfFreeFloat = tvnfFreeFloatPortable;
    tvnfSetZero = k::setZero;
    tvnfStdDev = k::stdDev;
    tvnfMean = k::mean;
    tvnfRms = k::rms;
    tvnfFindMax = findMax;
    tvnfFindMin = findMin;
    tvnfMaxElem = k::maxElem;
    tvnfAdd = k::add;
    tvnfAddConst = k::addConst;
    tvnfSub = k::sub;
    tvnfMul = k::mul;
    tvnfMulConst = k::mulConst;
    tvnfDiv = k::div;
    tvnfMulAdd = k::mulAdd;
    tvnfAbs = k::absolute;
    tvnfExp = k::exponential;
    tvnfSqrt = k::squareRoot;
    tvnfLog = logGuarded;
    tvnfReplaceBelow = k::replaceBelow;
    tvnfReplaceAbove = k::replaceAbove;
    tvnfDotProduct = k::dotProduct;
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
    tvnfSinCos = k::sinCos;
    tvnfFFTCreate = tvnfFFTCreateGeneric;
    tvnfFFTDestroy = tvnfFFTDestroyGeneric;
}
