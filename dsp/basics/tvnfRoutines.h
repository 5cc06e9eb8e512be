#pragma once

#include <cstdint>

class CtvnfFFT_If;

/** The DSP routine table: process-wide function pointers for vector arithmetic, spectrum
    arithmetic and FFT creation, filled by tvnfInit with one of two back ends.

    - generic (level 0): portable four-lane code; spectra are interleaved
      (DC, Nyquist, Re1, Im1, ...);
    - accelerated (level 10): the platform back end; spectra are split
      (DC, Re1.., Nyquist, Im1..). Phases and min/max searches follow that back end's rules.

    Every caller passes -1 to tvnfInit, which leaves the accelerated back end in force. Static
    initialisers fill the table when the library is loaded, and nothing writes it afterwards,
    so the routines may be called from any thread. They never allocate (except
    tvnfMallocFloat and tvnfFFTCreate) and perform no argument checks: counts are never
    negative and a count of 0 leaves the arrays unchanged.

    A spectrum made under one back end must not be read under the other: code reaches bins
    only through tvnfRealIndex / tvnfImagIndex and the spectrum entries, which take
    numBins = N/2 and treat bin 0 as the DC/Nyquist pair.
*/
void tvnfInit (int level);
int32_t tvnfGetInitLevel();

extern float* (*tvnfMallocFloat) (int n);
extern void (*tvnfFreeFloat) (float** p);
extern void (*tvnfSetZero) (float* a, int n);
extern void (*tvnfStdDev) (const float* x, float* out, int n);
extern void (*tvnfMean) (const float* x, float* out, int n);
extern void (*tvnfRms) (const float* x, float* out, int n);
extern void (*tvnfFindMax) (const float* x, float* max, int32_t* index, int n);
extern void (*tvnfFindMin) (const float* x, float* min, int32_t* index, int n);
extern void (*tvnfMaxElem) (float* a, const float* b, int n);
extern void (*tvnfAdd) (float* a, const float* b, int n);
extern void (*tvnfAddConst) (float* a, int n, float c);
extern void (*tvnfSub) (float* a, const float* b, int n);
extern void (*tvnfMul) (float* a, const float* b, int n);
extern void (*tvnfMulConst) (float* a, int n, float c);
extern void (*tvnfDiv) (float* a, const float* b, int n);
extern void (*tvnfMulAdd) (float* a, const float* b, const float* c, int n);
extern void (*tvnfAbs) (float* a, int n);
extern void (*tvnfExp) (float* a, int n);
extern void (*tvnfSqrt) (float* a, int n);
extern void (*tvnfLog) (float* a, int n, float floor, float replacement);
extern void (*tvnfReplaceBelow) (float* a, int n, float threshold, float value);
extern void (*tvnfReplaceAbove) (float* a, int n, float threshold, float value);
extern void (*tvnfDotProduct) (const float* a, const float* b, float* out, int n);
extern void (*tvnfSpectrumPack) (float* spectrum, const float* re, const float* im, int N);
extern void (*tvnfSpectrumUnpack) (float* re, float* im, const float* spectrum, int N);
extern void (*tvnfComplexAdd) (float* a, const float* b, int numBins);
extern void (*tvnfComplexMul) (float* a, const float* b, int numBins);
extern void (*tvnfNop)();
extern void (*tvnfPhase) (float* phase, const float* spectrum, int numBins);
extern void (*tvnfComplexMulAdd) (float* acc, const float* b, const float* c, int numBins);
extern void (*tvnfMagnitude) (float* mag, const float* spectrum, int numBins);
extern void (*tvnfConjugate) (float* spectrum, int N);
extern void (*tvnfPrincArg) (float* dst, const float* src, int n);
extern void (*tvnfSinCos) (float* sin, float* cos, const float* angle, int n);
extern int (*tvnfFFTCreate) (CtvnfFFT_If** out, int inputLength, int oversampling, int windowType);
extern int (*tvnfFFTDestroy) (CtvnfFFT_If** p);
extern int (*tvnfRealIndex) (int bin, int halfSize);
extern int (*tvnfImagIndex) (int bin, int halfSize);
extern void (*tvnfSqrtAligned) (float* a, int n);
