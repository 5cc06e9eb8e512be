#pragma once

#include "dsp/basics/ComplexVector.h"
#include "dsp/basics/Vector.h"

#include <cstdint>
#include <memory>

/** One target pitch of the correction grid: a ±50-cent capture window and the ratio that a
    note inside it is corrected by (before the correction amount is applied). */
struct PitchRegion
{
    float frequency;
    float lower;
    float upper;
    float ratio;
    bool enabled;
};

/** One spectral peak of an analysis frame with the pitch ratios the resynthesis applies to it. */
struct SpectralPeak
{
    static constexpr int maxEntries = 8;

    int32_t lowerBin = 0;
    int32_t peakBin = 0;
    int32_t upperBin = 0;
    float frequency = 0.0f;
    float amplitude = 0.0f;
    int32_t state = 1; // 1 steady, 2 onset rising, 3 onset done
    bool stateChanged = false;
    float ratios[maxEntries] = { 1.0f, 0, 0, 0, 0, 0, 0, 0 };
    float weights[maxEntries] = { 1.0f, 0, 0, 0, 0, 0, 0, 0 };
    int32_t entryCount = 0;

    /** Appends a (ratio, weight) entry while there is room. */
    void append (float ratio, float weight)
    {
        if (entryCount < maxEntries)
        {
            ratios[entryCount] = ratio;
            weights[entryCount] = weight;
            ++entryCount;
        }
    }
};

/** A list of peaks with a capacity fixed at set-up: push never allocates and drops what
    exceeds the capacity. Memory from the library allocator. */
class SpectralPeakList
{
public:
    SpectralPeakList() = default;
    ~SpectralPeakList() { release(); }
    SpectralPeakList (const SpectralPeakList&) = delete;
    SpectralPeakList& operator= (const SpectralPeakList&) = delete;

    /** Allocates room for n peaks and empties the list. Throws std::bad_alloc. */
    void reserve (int n);
    void clear() { count = 0; }
    /** Appends a default peak; null when the list is full. */
    SpectralPeak* push();
    int size() const { return count; }
    int capacity() const { return room; }
    SpectralPeak& operator[] (int i) { return peaks[i]; }
    const SpectralPeak& operator[] (int i) const { return peaks[i]; }
    SpectralPeak* begin() { return peaks; }
    SpectralPeak* end() { return peaks + count; }
    const SpectralPeak* begin() const { return peaks; }
    const SpectralPeak* end() const { return peaks + count; }

private:
    void release();

    SpectralPeak* peaks = nullptr;
    int32_t count = 0;
    int32_t room = 0;
};

/** One analysis frame: the per-channel spectra of a window, its peaks with their ratios and
    onset states, the spectral envelope and the per-bin onset states.

    Lifecycle: configure (allocates, set-up time) -> reused hop after hop by the processor's
    frame pool (the analysis and the resynthesis only write into the allocated storage).
    One thread at a time.
*/
class SpectralFrame
{
public:
    SpectralFrame() = default;
    SpectralFrame (const SpectralFrame&) = delete;
    SpectralFrame& operator= (const SpectralFrame&) = delete;

    /** Re-creates the spectra when the channel count changes, resizes and zeroes the per-bin
        vectors, sets every bin state to 1 and empties the peaks. Throws std::bad_alloc. */
    void configure (int fftSize, int peakCapacity, int numChannels);

    int getNumBins() const { return magnitude.size(); }
    int getNumChannels() const { return channels; }

    std::unique_ptr<ComplexVector[]> spectra;
    Vector<float> magnitude;
    Vector<float> envelope;
    Vector<float> inverseEnvelope;
    Vector<float> binFrequency; // stays zero: the resynthesis leaves old regions unrotated in onsets
    bool envelopeValid = false;
    int32_t analysisSlot = 0;
    int32_t synthesisSlot = 0;
    int32_t peakCapacity = 0;
    int32_t channels = 0;
    SpectralPeakList peaks;
    Vector<int> binStates;
};

/** Converts between the FFT's native spectrum layout (N floats) and a ComplexVector of
    N/2 + 1 bins; scratch holds N floats. */
void intonixUnpackSpectrum (ComplexVector& dst, const float* native, float* scratch, int fftSize);
void intonixPackSpectrum (float* native, const ComplexVector& src, float* scratch, int fftSize);
