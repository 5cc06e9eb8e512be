#pragma once

#include "dsp/stretch1/CDurmixProDirectIf.h"
#include "dsp/stretch1/CDurmixProIf.h"

class CDurmixMC;
class CPitchMarksIf;
class CPSOLAAnalysisIf;
class CResampleBase;
class CFFTSplit;
namespace PSOLASynthForDurmixPro
{
class CPSOLASynthesisIf;
}

/** The hop-wise core of the first-generation Pro engine. Every hop splits its input at the
    split frequency (CFFTSplit); the low band is time-scaled by the multichannel phase vocoder
    in its band mode, the high band by PSOLA (analysis, marks, synthesis), both by the
    combined factor stretch × pitch; the sum is resampled by the drift-corrected pitch factor.
    Large stretches move the split up so the vocoder takes more of the spectrum.

    Only the block adapter CdurmixPro is ever created; its CDurmixProIf entries process,
    getFramesNeeded and getLatency are the adapter's.

    Lifecycle: construct, init (allocates every component and buffer for the worst case),
    then hops; reset starts a new stream; the destructor frees everything. Nothing allocates
    after init. One thread at a time.
*/
class CdurmixProDirect : public CDurmixProIf, public CDurmixProDirectIf
{
public:
    static constexpr int maxChannels = 48;

    CdurmixProDirect (int numChannels, int mode, float sampleRate);
    ~CdurmixProDirect() override;

    /** 0 or 1000001. */
    int init();

    // CDurmixProDirectIf
    int processFirstHop (float** in, int numFrames, float** out) override;
    int getOutputLatency() override;
    int processTransition (float** in, int numFrames, float** out, int crossfadeFrames) override;
    int splitInput (float** in, int numFrames) override;
    int processStage() override;
    int collectOutput (float** out) override;
    int getNumStages() override { return 3; }
    int getNumOutputFrames() override { return outputFrames; }
    int getMaxInputPerHop() override;
    int getInputFramesNeeded() override;
    int getOutputFramesBuffered() override { return 0; }

    // CDurmixProIf
    int process (float**, int, float**) override { return 0; }
    int getFramesNeeded (int) override { return 0; }
    int getFramesNeededNow() override { return 0; }
    int getMaxFramesNeeded (float stretch, float pitch) override;
    int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) override;
    int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) override;
    int reset() override;
    int flushBuffer (float** out) override;
    int getLatency() override { return 0; }
    int setStereoInputMode (int mode) override;
    int setFormantFactor (float factor) override;
    int setEnvelopeOrder (int order) override;
    double getInputPosition() override;

    int getFrameSize() const { return frameSize; }
    float getSplitFrequency() const { return splitFrequency; }
    float getPitchFactor() const { return pitchFactor; }
    float getTimeFactor() const { return timeFactor; }
    int getBufferLength() const { return bufferLength; }
    /** The components, for inspection. */
    const CFFTSplit* getSplitter() const { return split; }
    const CDurmixMC* getVocoder() const { return mc; }

protected:
    int applyFactors (float stretch, float pitch, bool pitchIsReference, bool adjustLatency, float* writtenBack);
    int runHop (float** in, int numFrames, float** out);
    /** The largest stretch whose hop output fits the buffers. */
    float maxStretch() const;
    /** What follows an accepted factor change: latency target, split frequency, budget. */
    void afterFactors (float stretch, bool adjustLatency);
    void applyEnvelopeOrder();
    /** The vocoder's part of the next hop's input need, before rounding. */
    int vocoderHopNeed();
    /** The fewest vocoder output frames an ordinary hop makes. */
    int leastVocoderFrames() const;
    /** Output frames beyond those the pitch factor asks for, so far. */
    double outputDrift() const;
    /** The drift-corrected factor the next hop resamples by. */
    float nextResampleFactor() const;
    /** The fewest output frames the next hop makes: its resampler holds input frames back,
        more or fewer as the factor changes, so only it can tell. */
    int leastHopOutput();
    void clearHighBand (int numFrames);

    float sampleRate;
    float splitFrequency = 2000.0f;
    float timeFactor = 1.0f, synthTimeFactor = 1.0f, resampleFactor = 1.0f, pitchFactor = 1.0f;
    float formantFactor = 1.0f;
    int numChannels;
    int bufferLength = 0;
    int frameSize, halfFrame;
    int resampledHop = 0, hopCount = 0;
    int initialBlock, positionLead = 0, envelopeOrder = 128;
    int outputFrames = 0, bandFrames = 0, bandFramesAnalysed = 0;
    int stage = 0, expectedInput = 0, flushBudget = 0;
    double expectedOutPos = 0.0, actualOutPos = 0.0, targetOutPos = 0.0, producedMinusExpected = 0.0;
    bool analysisFlushed = false, notStarted = true, splitDelayDropped = false;
    double pvInputPosition = 0.0;
    int outputRoom = 1 << 30; // frames the caller's output can take from the next hop
    float* interleaved = nullptr; // numChannels × (H/2 + 2·bufferLength) floats
    float* bandA[maxChannels] = {};
    float* bandB[maxChannels] = {};
    CDurmixMC* mc = nullptr;
    CPitchMarksIf* marks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
    PSOLASynthForDurmixPro::CPSOLASynthesisIf* synthesis = nullptr;
    CResampleBase* resampler = nullptr;
    CFFTSplit* split = nullptr;
    int mode;
};
