#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/basics/tvnfMemory.h"
#include "dsp/pitch/PitchTrackResult.h"

class CtvnfFFT_If;

/** Per-frame fundamental-frequency estimator at a fixed working rate.

    For each frame: level, Hann-windowed magnitude spectrum, a spectral autocorrelation
    combined with the spectrum, a harmonic product and a weighted subharmonic summation, an
    octave-error check against recent results, a harmonicity (voicing) measure in dB and a
    parabolic refinement of the chosen peak.

    Lifecycle: CreateInstance allocates every vector and both FFTs; analyse and reset never
    allocate. One thread at a time.
*/
class CPTAnalysisNew : public CtvnfHeapObject
{
public:
    static int CreateInstance (CPTAnalysisNew*& out, int workingRate, int fftSize, int frameLength);
    static int DestroyInstance (CPTAnalysisNew*& p);

    /** Analyses frameLength samples (the frame is windowed in place); result->frequency is read
        as the previous output. */
    void analyse (float* frame, PitchTrackResult* result);
    void reset();

    ~CPTAnalysisNew();

private:
    CPTAnalysisNew (int workingRate, int fftSize, int frameLength);
    float binToHz (double bin) const { return static_cast<float> (bin * rate / n); }
    float refine (int g) const;
    void computeSpectrum (float* frame);
    void combineWithAutocorrelation();
    float measureSpread (int f) const;
    float measureHarmonicity (int f, float e, float spread) const;

    int mainBin = 0, subBin = 0;
    float harmonicity = 0.0f, spread = 0.0f;
    float rms = 0.0f, previousRms = 0.0f, rmsChange = 0.0f;
    int rate, n, frameLength;
    int minOctaveBin, firstSumBin;
    Vector<float> window, magnitude, product, work, combined, spectrum;
    float history[11] = {};
    float previousOutput = 0.0f;
    float highVoicingThreshold = 0.0f;
    bool octaveCorrected = false;
    CtvnfFFT_If* fft1 = nullptr;
    CtvnfFFT_If* fft2 = nullptr;
};
