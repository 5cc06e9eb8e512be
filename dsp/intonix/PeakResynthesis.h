#pragma once

#include "dsp/basics/ComplexVector.h"
#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/Vector.h"
#include "dsp/intonix/IntonixSpectralFrame.h"
#include "dsp/stretch/CTBuffer.h"

#include <memory>

/** The output stage of the pitch-correction processor: per hop it moves every peak region of
    a decided frame by its ratios (propagating the phase of moved partials and keeping attacks
    unshifted), inverse-transforms each channel and overlap-adds one hop of output.

    It keeps a short history of frames (onsets reach back to the last steady frame of their
    bins) and returns the frame that leaves that history, for the caller to recycle.
    Lifecycle: configure (allocates) -> synthesise once per hop (no allocation) -> reset.
    One thread at a time.
*/
class PeakResynthesis
{
public:
    PeakResynthesis() = default;
    ~PeakResynthesis();
    PeakResynthesis (const PeakResynthesis&) = delete;
    PeakResynthesis& operator= (const PeakResynthesis&) = delete;

    void configure (float sampleRate, int fftSize, int hop, int channels, float regionWindowMs);
    void reset();

    /** Writes one hop per channel to out (silence without a frame) and returns the frame that
        left the history, or null. */
    SpectralFrame* synthesise (SpectralFrame* frame, float* const* out);

    int getLatency() const { return fftSize / 2; }
    int getHistoryLength() const { return historyLength; }

private:
    struct Range
    {
        int first = 0, last = -1;
    };

    void addRegion (const ComplexVector* src, int lower, int upper, float weight);
    void subtractRegion (const ComplexVector* src, int lower, int upper);
    void copyRegion (ComplexVector* dst, const ComplexVector* src, int lower, int upper);
    Range shift (const SpectralPeak& peak, float ratio, const ComplexVector* src);
    void steady (SpectralFrame& frame, const SpectralPeak& peak);
    void onsetRising (SpectralFrame& frame, SpectralPeak& peak);
    void onsetDone (SpectralFrame& frame, const SpectralPeak& peak);
    int oldestSlot (int slot, const SpectralPeak& peak, int& age) const;
    /** Writes the channel's finished hop of the overlap-add (normalised) to out and moves
        the accumulator on by a hop. */
    void moveOn (int channel, float* out);

    bool configured = false;
    float sampleRate = 44100.0f;
    int fftSize = 0, hop = 0, channels = 0, bins = 0, historyLength = 1;
    CtvnfFFT_If* fft = nullptr;
    SpectralFrame** history = nullptr;
    int newest = -1;
    ComplexVector inverseCentring;
    Vector<int> lastSteady;
    std::unique_ptr<ComplexVector[]> shiftScratch, oldScratch, output;
    CTBuffer<float> previousPhase, accumulator;
    Vector<float> packed, transformed, normaliser;
};
