#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cstdint>

/** Abstract base of every second-generation core: one cycle takes one analysis hop of input
    per channel, time-scales it by stretch × pitch and hands back one synthesis hop resampled
    by the pitch factor. A cycle is cut into steps (one call each) so that the block driver can
    spread it over audio blocks.

    The base owns the factor and hop bookkeeping, the frame size chosen from the sample rate,
    the repeats for very large factors, the freeze flags, the drift correction of the output
    resampling, the input position and the stereo coupling of the channels.

    Lifecycle: construct -> init (once, by the block driver) -> setStretchPitchFactor ->
    cycles of process steps; reset at any time (factors return to 1.0). No allocation after
    init; one thread at a time.
*/
class CDurmixCoreBase : public CtvnfHeapObject
{
public:
    CDurmixCoreBase (int numChannels, float sampleRate, float minCombinedFactor);
    virtual ~CDurmixCoreBase() = default;
    CDurmixCoreBase (const CDurmixCoreBase&) = delete;
    CDurmixCoreBase& operator= (const CDurmixCoreBase&) = delete;

    virtual void release() {}
    virtual int init();
    virtual int initInternal() = 0;
    virtual void resetInternal() = 0;
    virtual int process (float** in, float** out, int step) = 0;
    virtual int processStep (float** in, float** sideIn, float** out, int step) = 0;
    virtual int resampleOutput (float** in, int numFrames, float** out, float factor) = 0;
    virtual void preRoll (float** in) = 0;
    virtual int getNumStepsNeeded (int outputFrames) = 0;
    virtual int getStepIndex() = 0;
    virtual int setStretchPitchFactor (float* stretch, float* pitch, bool adjustPitch, bool adjustLatency) = 0;
    virtual void setStereoInputMode (int mode) { stereoInputMode = mode; }
    virtual void setCutoffFrequency (bool internal, float hz) = 0;
    virtual int setFreeze (bool freeze, bool keepReadingInput) = 0;
    virtual void reset();
    virtual int64_t getInputPosition();
    virtual int64_t getCorrectedInputPosition() { return getInputPosition() + positionCorrection; }
    virtual void setInputPosition (int64_t value) { inputPosition = static_cast<double> (value); }
    virtual int setFormantFactor (float) = 0;
    virtual float getFormantFactor() = 0;
    virtual int setEnvelopeOrder (int) = 0;
    virtual int getEnvelopeOrder() = 0;
    virtual void scaleHops (float x) = 0;
    virtual int getPrimingFrames() = 0;
    virtual int getAnalysisHop() { return analysisHop; }
    virtual int getSynthesisHop() { return synthesisHop; }
    virtual int getCycleInputFrames() { return currentAnalysisHop; }
    virtual int getCurrentAnalysisHop() { return currentAnalysisHop; }
    virtual int getCurrentSynthesisHop() { return currentSynthesisHop; }
    virtual float getSampleRate() { return sampleRate; }
    virtual int getFrameSize() { return frameSize; }
    virtual float getHopRatio() { return hopRatio; }
    virtual float getPitchFactor() { return pitchFactor; }
    virtual float getOutputResampleFactor() { return outputResampleFactor; }
    virtual float getInvPitchFactor() { return invPitchFactor; }
    virtual int getRepeatIndex() { return repeatIndex; }
    virtual int getRepeatCount() { return repeatCount; }
    virtual bool getKeepReadingInput() { return keepReadingInput; }
    virtual bool getFreeze() { return freeze; }
    virtual int getLatency() = 0;
    virtual int getMaxFramesNeeded() = 0;
    virtual int chooseHops (float* ratio) = 0;
    virtual void setBypassResampling (bool bypass) { bypassResampling = bypass; }
    virtual int getRepeatCycleSteps() = 0;
    virtual int getFullCycleSteps() = 0;
    virtual int getMinAnalysisHop() { return frameSize / 64; }
    virtual bool consumesInput (int) { return true; }
    /** Input frames taken in but not yet analysed (a flush must push them through too). */
    virtual int getHeldInputFrames() { return 0; }
    virtual float getMinCombinedFactor() { return minCombinedFactor; }
    virtual void setTransientPosition (int, bool) {}
    virtual bool isTransientPositionReached() { return true; }
    virtual float getRepeatThreshold() { return repeatThreshold; }
    virtual int getRepeatCountFor (float factor);
    virtual void encodeChannels (float** io, int numFrames);
    virtual void decodeChannels (float** io);
    virtual float getDriftCorrectedFactor (double drift);
    /** The output frames the next cycle yields: its synthesis hop, resampled at the factor
        that cycle will use. */
    virtual int getNextCycleOutputFrames();
    /** The frames the output resampler makes of numFrames at `factor`, from where it stands. */
    virtual int getResampledFrames (int numFrames, float factor) { return static_cast<int> (numFrames / factor); }

    /** The set and current hops, saved around a hop choice made only to measure. */
    struct HopState
    {
        int32_t analysis, synthesis, currentAnalysis, currentSynthesis;
    };
    HopState getHopState() const { return { analysisHop, synthesisHop, currentAnalysisHop, currentSynthesisHop }; }
    void setHopState (const HopState& h)
    {
        analysisHop = h.analysis;
        synthesisHop = h.synthesis;
        currentAnalysisHop = h.currentAnalysis;
        currentSynthesisHop = h.currentSynthesis;
    }

    /** Frame size for a sample rate: 1024 below 32 kHz, 2048 below 64 kHz, 4096 below
        128 kHz, 8192 below 256 kHz, 16384 above. */
    static int frameSizeFor (float sampleRate);

protected:
    /** The drift correction without touching the recorded peak (for simulations). */
    float driftCorrectedFactorFor (double drift, float peak) const;

    float hopRatio = 1.0f;
    float pitchFactor = 1.0f;
    float outputResampleFactor = 1.0f;
    float invPitchFactor = 1.0f;
    float minCombinedFactor;
    float sampleRate;
    float invHopRatio = 1.0f;
    float repeatThreshold = 6.0f;
    float cutoffHz;
    float driftPeak = 0.0f;
    int32_t numChannels;
    int32_t analysisHop = 0, firstAnalysisHop = 0, synthesisHop = 0;
    int32_t currentAnalysisHop = 0, currentSynthesisHop = 0;
    int32_t frameSize = 0;
    int32_t stepIndex = 0;
    int32_t stepsNeeded = 0;
    int32_t restartStep = 0;
    int32_t positionCorrection = 0, initialOffset = 0;
    double inputPosition = 0.0;
    bool isFirst = true;
    bool bypassResampling = false;
    double idealOutput = 0.0, actualOutput = 0.0, expectedOutput = 0.0;
    bool freeze = false, keepReadingInput = false;
    int32_t repeatCount = 1, repeatIndex = 0;
    int32_t stereoInputMode = 0;
};
