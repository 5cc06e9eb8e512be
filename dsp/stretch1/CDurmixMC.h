#pragma once

#include "dsp/resample/CFastResample.h"
#include "dsp/stretch1/CDurmixMCIf.h"
#include "dsp/stretch1/CPhaseVocoderMC.h"

/** The multichannel phase-vocoder engine behind CDurmixMCIf.

    Input is encoded into internal channels (a lead channel made from the inputs for stereo
    and for three or more channels), queued, processed in frames of the kernel and resampled
    by the drift-corrected pitch factor into the output queues, which start with a deficit of
    the engine's latency. The per-channel arrays hold one more entry than the largest caller
    channel count because 48 caller channels need 49 internal ones.

    Threads: none; one caller at a time. All memory is obtained by init.
*/
class CDurmixMC : public CDurmixMCIf
{
public:
    static constexpr int maxCallerChannels = 48;
    static constexpr int maxInternalChannels = maxCallerChannels + 1;

    CDurmixMC (int maxFramesPerBlock, int numChannels, int mode, float sampleRate);
    ~CDurmixMC() override;

    int init();

    int process (float** in, int numInFrames, float** out) override;
    int getFramesNeeded (int numOutFrames) override;
    int getFramesNeededNow() override;
    int getMaxFramesNeeded (float stretch, float pitch) override;
    int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) override;
    int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) override;
    int reset() override;
    int flushBuffer (float** out) override;
    int getLatency() override { return surplus; }
    int setStereoInputMode (int mode) override;
    int setSplitFrequency (float hz) override;
    int64_t getInputPosition() override;

    int getFrameSize() const { return N; }
    int getAnalysisHop() const { return anaHop; }
    int getSynthesisHop() const { return synHop; }
    int getNumInternalChannels() const { return numChannels; }
    int getProcessedBins() const { return splitBins; }
    float getTimeFactor() const { return timeFactor; }

    /** Band use inside the Pro engine, which keeps the vocoder's delay itself: the output
        counter starts at 0 and the input position at `position`. */
    void restartOutput (double position)
    {
        surplus = 0;
        inputPosition = position;
    }
    /** Sets the output counter; the Pro engine measures worst-case needs with it. */
    void setOutputSurplus (int frames) { surplus = frames; }
    /** Band use at pitch 1: the output frames ready once `newInputFrames` more input frames
        are queued and every whole analysis hop of the queue has been run. */
    int getOutputReady (int newInputFrames) const;
    /** The Pro engine hands over pure time factors: pitch 1 then needs no resampling. */
    void clearForceResample() { forceResample = false; }

private:
    int applyFactors (float stretch, float pitchValue, bool pitchIsReference, bool adjustLatency);
    void encode (float** in, int n);
    void decode (float** out, int n);
    void runFrame (bool flushing);
    void dropInput (int n);
    /** Puts n frames of silence before the queued input. */
    void prependSilence (int n);
    int flushLimit() const;
    /** Whether the output queue takes one more frame. */
    bool hasRoomForFrame() const;

    CPhaseVocoderMC* kernel = nullptr;
    float* inBuf[maxInternalChannels] = {};
    float* outBuf[maxInternalChannels] = {};
    float* framePointers[maxInternalChannels] = {};
    float timeFactor = 1.0f, sumWeight = 1.0f, pitch = 1.0f, effectivePitch = 1.0f, invPitch = 1.0f;
    float sampleRate;
    double invTimeFactor = 1.0, prevInvTimeFactor = 1.0;
    int32_t numChannels = 0, callerChannels = 0;
    int32_t inCapacity = 0, outCapacity = 0, outHeadroom = 0;
    int32_t requested = 0, inFill = 0, surplus = 0, flushed = 0;
    int32_t anaHopSet = 0, synHopSet = 0, anaHop = 0, synHop = 0, N = 0, outPerFrame = 0;
    int32_t latencyOffset = 0, positionCorrection = 0, splitBins = 0;
    double inputPosition = 0.0;
    bool first = true, bandMode = false, forceResample = false;
    double expectedPos = 0.0, actualPos = 0.0, targetPos = 0.0, producedMinusExpected = 0.0;
    float driftSpan = 0.0f;
    CFastResample* resampler = nullptr;
    int32_t stereoMode = 0;
};
