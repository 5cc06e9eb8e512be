#pragma once

#include "dsp/basics/ComplexVector.h"
#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/Vector.h"
#include "dsp/intonix/IntonixSpectralFrame.h"
#include "dsp/stretch/CTBuffer.h"

#include <memory>

/** The output stage of the pitch-correction processor: per hop it moves every peak region of
    a decided frame by its ratios (propagating the phase of moved partials and keeping attacks
    unshifted), inverse-transforms each channel and overlap-adds one hop of output. A peak
    marked as an onset that only carries on the partial its place held (near its pitch and
    level, as where a loop joins itself in phase) goes on as that steady partial.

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
    /** How near in pitch (cents: a target's capture width) and level (a factor either way:
        3 dB) a partial marked as an onset must stay to the partial its place held, to count
        as that partial carrying on. */
    static constexpr float continuationCents = 50.0f;
    static constexpr float continuationLevel = 1.4125375f;
    /** Below this share of a moved partial's level, what the last hop held at its place is
        not that partial: a partial becoming steady there starts with its own phase. */
    static constexpr float carryOnShare = 0.5f;

    struct Range
    {
        int first = 0, last = -1;
    };

    void addRegion (const ComplexVector* src, int lower, int upper, float weight);
    void subtractRegion (const ComplexVector* src, int lower, int upper);
    void copyRegion (ComplexVector* dst, const ComplexVector* src, int lower, int upper);
    Range shift (const SpectralPeak& peak, float ratio, const ComplexVector* src);
    /** Whether the last hop's output already held at bin i0 a partial at least carryOnShare
        as strong as the one moved there (range, in the shift scratch; else the source's
        peak bin): the moved one carries it on. */
    bool carriesOnOutput (int i0, Range range, const ComplexVector& src, int peakBin) const;
    void steady (SpectralFrame& frame, const SpectralPeak& peak);
    void onsetRising (SpectralFrame& frame, SpectralPeak& peak);
    void onsetDone (SpectralFrame& frame, const SpectralPeak& peak);
    int oldestSlot (int slot, const SpectralPeak& peak, int& age) const;
    /** Whether a peak marked as an onset only carries on the partial its place held when it
        was last steady: within continuationCents in pitch and continuationLevel in level. */
    bool continuesOldPartial (const SpectralFrame& frame, const SpectralPeak& peak) const;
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
    Vector<float> previousMagnitude; // of channel 0's last output spectrum
    Vector<float> packed, transformed, normaliser;
};
