#pragma once

#include "dsp/basics/ComplexVector.h"
#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/Vector.h"

/** Iterative cepstral ("true envelope") estimate of a magnitude spectrum: the cepstrum is
    liftered to the order set by the maximum frequency, and the log spectrum is raised to the
    smoothed curve until the curve stays within the threshold of it.

    Lifecycle: configure (allocates) -> setMaxFrequency -> estimate per frame (no allocation).
    One thread at a time.
*/
class SpectralEnvelopeEstimation
{
public:
    SpectralEnvelopeEstimation() = default;
    virtual ~SpectralEnvelopeEstimation();
    SpectralEnvelopeEstimation (const SpectralEnvelopeEstimation&) = delete;
    SpectralEnvelopeEstimation& operator= (const SpectralEnvelopeEstimation&) = delete;

    void configure (int fftSize, float sampleRate);
    void setMaxFrequency (float hz);
    int getOrder() const { return order; }

    /** magnitude and envelope hold N/2 + 1 bins. */
    void estimate (const float* magnitude, float* envelope);

    /** Bound on the refinement passes so that a pathological input cannot stall the caller. */
    static constexpr int maxIterations = 100;

private:
    int size = 0;
    int order = 0;
    float sampleRate = 44100.0f;
    float threshold = 1.0f;
    CtvnfFFT_If* fft = nullptr;
    Vector<float> x, y, scratch;
    ComplexVector cepstrum, lifter, work;
};
