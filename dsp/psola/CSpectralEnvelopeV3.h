#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/basics/tvnfMemory.h"

class CtvnfFFT_If;

/** Iterative cepstral true-envelope estimator: the log magnitude spectrum is smoothed by a
    low-quefrency lifter, and the target is raised to the smoothed curve until the curve rides
    on the spectral peaks (deviation at most 1.0 in natural-log units).

    Lifecycle: CreateInstance allocates; compute never allocates. One thread at a time.
*/
class CSpectralEnvelopeV3 : public CtvnfHeapObject
{
public:
    static int CreateInstance (CSpectralEnvelopeV3*& out, int fftSize);
    static int DestroyInstance (CSpectralEnvelopeV3*& p);
    ~CSpectralEnvelopeV3();

    /** Lifter length (cepstral coefficients kept), at most N/2. */
    void setOrder (int length);
    int getOrder() const { return lifterLength; }
    /** magnitudes and envelope: N/2 bins each. */
    void compute (const float* magnitudes, float* envelope);

private:
    explicit CSpectralEnvelopeV3 (int fftSize);

    int n;
    float threshold = 1.0f;
    int lifterLength = 0;
    Vector<float> target, cepstrum, accumulated, lifter, smooth;
    CtvnfFFT_If* fft = nullptr;
};
