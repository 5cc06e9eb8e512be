#pragma once

#include "dsp/resample/CBuffSrc.h"
#include "dsp/resample/CFastResample.h"
#include "dsp/stretch/CDurmixCoreBase.h"
#include "dsp/stretch/CTBuffer.h"

class CDurmixV3Direct;
class CDurmixEffV3Core;
class CPitchMarksIf;
class CPSOLAAnalysisIf;
class CFFTSplitV3;
namespace PSOLASynthForDurmixProV3
{
class CPSOLASynthesisIf;
}

/** The second-generation Pro core (engine mode 0). A band splitter delivers the full signal
    and its part above the split frequency; PSOLA time-scales the upper part; a phase vocoder
    (an efficient core behind its own block driver) time-scales the full signal and takes
    the PSOLA output as side input, which replaces its own output in the upper bins it
    selects; the result is resampled by the drift-corrected pitch factor.

    One cycle is cut into steps: split, PSOLA analysis, PSOLA synthesis, the vocoder's steps
    (feed, run, collect for every vocoder frame of the cycle) and output.

    Lifecycle and threading as CDurmixCoreBase: init sizes everything, nothing allocates
    afterwards; one thread at a time.
*/
class CDurmixProCore : public CDurmixCoreBase
{
public:
    static constexpr float baseSplitFrequency = 1500.0f;

    CDurmixProCore (int numChannels, float sampleRate, float minCombinedFactor);
    ~CDurmixProCore() override;

    void release() override;
    int init() override;
    int initInternal() override;
    void resetInternal() override {}
    int process (float** in, float** out, int step) override;
    int processStep (float** in, float** sideIn, float** out, int step) override;
    int resampleOutput (float** in, int numFrames, float** out, float factor) override;
    int getResampledFrames (int numFrames, float factor) override { return resampler.getOutputCount (numFrames, factor); }
    void preRoll (float** in) override;
    int getNumStepsNeeded (int outputFrames) override;
    int getStepIndex() override { return stepIndex; }
    int setStretchPitchFactor (float* stretch, float* pitch, bool adjustPitch, bool adjustLatency) override;
    void setCutoffFrequency (bool internal, float hz) override;
    int setFreeze (bool freeze, bool keepReadingInput) override;
    void reset() override;
    int64_t getInputPosition() override;
    int64_t getCorrectedInputPosition() override;
    int setFormantFactor (float q) override;
    float getFormantFactor() override;
    int setEnvelopeOrder (int order) override;
    int getEnvelopeOrder() override;
    void scaleHops (float f) override;
    int getPrimingFrames() override { return frameSize / 2 + splitQuarter / 2; }
    int getCycleInputFrames() override;
    int getRepeatIndex() override;
    int getRepeatCount() override;
    bool getKeepReadingInput() override;
    int getLatency() override;
    int getMaxFramesNeeded() override;
    int chooseHops (float* ratio) override;
    int getRepeatCycleSteps() override;
    int getFullCycleSteps() override;
    int getMinAnalysisHop() override { return splitHop; }
    bool consumesInput (int cyclesAhead) override;
    int getHeldInputFrames() override { return queue.getNumFramesAvailable(); }
    void setTransientPosition (int position, bool enabled) override;
    bool isTransientPositionReached() override;

    /** The split frequency handed to the vocoder for the present stretch. */
    float getSplitFrequency() const { return splitFrequency; }

private:
    void internalReset();
    int getConsumingFrames (int cycle);
    void recomputeHops();
    void splitStep (float** in);
    void vocoderStep (float** in, int step);
    int outputStep (float** out);

    CDurmixV3Direct* vocoder = nullptr;
    CDurmixEffV3Core* vocoderCore = nullptr; // owned by the vocoder
    CPitchMarksIf* marks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
    PSOLASynthForDurmixProV3::CPSOLASynthesisIf* synthesis = nullptr;
    CFastResample resampler;
    CFFTSplitV3* split = nullptr;
    int splitQuarter = 0;
    int splitHop = 0;
    int bandFrames = 0;
    int stepOffset = 0;
    int bufferLength = 0;
    int vocoderSteps = 0;
    int cycleSteps = 0;
    int cycleTotal = 4;
    int stepsDone = 0;
    int framePhase = 0;       // vocoder steps run in the present vocoder frame
    int frameSteps = 0;       // vocoder steps the present vocoder frame needs
    float repeatRatio = 1.0f;
    float splitFrequency = baseSplitFrequency;
    bool starved = false;
    bool cycleHasInput = false; // the driver handed this cycle new input
    CTBuffer<float> bandA, bandB;
    CBuffSrc queue;
    float** sidePointers = nullptr;
    float** outPointers = nullptr;
};
