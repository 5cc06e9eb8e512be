#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/basics/tvnfMemory.h"

class CtvnfFFT_If;

/** Iterative cepstral true-envelope estimator of the first-generation band splitter: the log
    magnitude spectrum is smoothed by a low-quefrency lifter, and the target is raised to the
    smoothed curve until the curve rides on the spectral peaks (deviation at most 1.0 in
    natural-log units).

    Lifecycle: CreateInstance allocates; setOrder and compute never allocate. One thread at a
    time.
*/
class CSpectralEnvelope : public CtvnfHeapObject
{
public:
    /** 0, 5000003 (FFT size not a power of two >= 8) or 1000001. */
    static int CreateInstance (CSpectralEnvelope*& out, int fftSize);
    /** 5000003 for null; otherwise deletes and clears p. */
    static int DestroyInstance (CSpectralEnvelope*& p);
    ~CSpectralEnvelope();

    /** Lifter length (cepstral coefficients kept), limited to 0..N/2. */
    void setOrder (int length);
    int getOrder() const { return lifterLength; }
    /** magnitudes and envelope: N/2 bins each. */
    void compute (const float* magnitudes, float* envelope);

private:
    explicit CSpectralEnvelope (int fftSize);

    int n;
    float threshold = 1.0f;
    int lifterLength = 0;
    Vector<float> target, cepstrum, accumulated, lifter, smooth;
    CtvnfFFT_If* fft = nullptr;
};
