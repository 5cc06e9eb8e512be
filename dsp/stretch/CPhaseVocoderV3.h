#pragma once

#include "dsp/stretch/CFFT.h"
#include "dsp/stretch/CTBuffer.h"
#include "dsp/stretch/tvnfPeakPicking.h"

#include <cstdint>

/** Multichannel phase vocoder of the efficient second-generation core (and, through it, of
    the Pro core): changes duration only, by synthesis hop / analysis hop.

    One frame's work is cut into five sub-steps per channel (analyse, measure, pick peaks,
    build the synthesis spectrum, synthesise) run one per `process` call, so its owner can
    spread a frame over several audio blocks. Phases are propagated on channel 0's spectral
    peaks only; every other bin and channel is rotated by its peak's phase change (phase
    locking), which keeps bin and channel phase relations. A per-region transient classifier
    holds, renders or keeps onsets; while the factor stays 1.0 since reset the input is
    reproduced exactly (bypass). An optional side input can replace the output in selected
    noisy high bins (split mode).

    Lifecycle: construct -> init (allocates everything; may be repeated to resize) -> reset ->
    setParameters -> frames of process steps. No allocation, lock or I/O after init; one
    thread at a time.
*/
class CPhaseVocoderV3 : public CtvnfHeapObject
{
public:
    using TvnTransientState_t = tvnfTransientState;

    CPhaseVocoderV3();
    virtual ~CPhaseVocoderV3();

    /** Returns 0; std::bad_alloc from the library allocator propagates. */
    int init (int frameLength, int analysisHop, int synthesisHop, int numChannels, float timeFactor);
    void reset();
    void setParameters (int frameLength, int analysisHop, int synthesisHop, float timeFactor);

    /** Runs one step (channel step/5, sub-step step%5; negative: input only for channel
        -step-1). in[c] holds Ha frames for sub-step 0, sideIn[c] Hs frames for sub-step 1,
        out[c] receives Hs frames in sub-step 4. Returns the synthesis hop. */
    int process (float** in, float** sideIn, float** out, int step);

    int getNumSteps() const { return 5; }
    int setNumBins (int bins);
    void setPerBinMode (bool perBin);
    void setSplitMode (bool split);
    bool getSplitMode() const { return splitMode; }
    void setSplitBin (int bin) { splitBin = bin; }
    void enableSideInput (bool enabled) { sideInputEnabled = enabled; }
    void setTransientPosition (int position, bool enabled);
    bool isTransientPositionReached() const { return externalPosition <= externalReduced; }

    // Inspection for tests and the cores.
    bool isBypassed() const { return bypass; }
    int getNumPeaks() const { return numPeaks; }
    const int* getPeaks() const { return peakList[0]; }
    const int* getRegionMap() const { return regionMap[0]; }
    TvnTransientState_t getTransientState (int bin) const { return transientState[0][bin]; }
    int getTransientOffset() const { return transientOffset; }
    const float* getAnalysisWindow() const { return windows[0]; }
    const float* getSynthesisWindow() const { return windows[1]; }
    const float* getWindowProduct() const { return windows[2]; }

protected:
    /** The mobile vocoder shares this machinery with its own windows, normalisation, peak
        rules and classifier (see CPhaseVocoderV3mobile). */
    explicit CPhaseVocoderV3 (bool mobileVariant);

private:
    void classifyTransientsMobile();
    void rebuildGainTable();
    void analyseFrame (int c, float* in, bool inputOnly);
    void measureFrame (int c, float* sideIn);
    void pickPeaks();
    void classifyTransients();
    void buildSynthesisSpectrum (int c, bool split, bool sideActive);
    void synthesiseFrame (int c, float* out, bool sideActive);
    /** The side and main masks of the split mode: which regions the side input replaces. */
    void markSideRegions();
    float onsetCompensation (int offset, float factor) const;
    void updateAnalysisWindow (bool plain, float factor);
    void buildSideWindow (int halfWidth);
    void recomputeReducedPosition();
    void computePeakRotations();
    void buildRotationSpectrum();

    CTBuffer<float> input, spectrum, sideInput, accumulator, analysisPhase, synthesisPhase;
    CTBuffer<float> heldMagnitude, sideAccumulator, magnitude, magnitudeHistory, synthesisSpectrum;
    CTBuffer<TvnTransientState_t> transientState, previousState;
    CTBuffer<float> phaseWork, peakPhaseByBin, flux, timeCentroid, rotation, instFrequency;
    CTBuffer<float> timeWeighted, regionEnergy, work, expectedAdvance, windows, normaliser;
    CTBuffer<float> peakScratch, cosineTable, peakPhaseList, sideWindow, masks, timeRamp;
    CTBuffer<float> rotationSpectrum, rotationByBin;
    CTBuffer<int> peakList, regionMap, peakScratchList;
    CFFT fft;

    int32_t frameLength = 0, halfFrame = 0, outputHop = 0, analysisHop = 0, synthesisHop = 0;
    int32_t numChannels = 0, processedBins = 0, splitBin = 0, fftSize = 0, analysedFrames = 0;
    int32_t numPeaks = 0, currentStep = 0, previousStep = 0, windowCountdown = 0;
    float previousFactor = 0.0f, timeFactor = 1.0f;
    int32_t externalPosition = 0, externalReduced = 0, transientOffset = 0;
    bool perBinMode = false, splitMode = false, sideInputEnabled = false, bypass = true;
    bool externalPositionEnabled = true;
    bool frameHasTransients = false;
    const bool mobile;
};
