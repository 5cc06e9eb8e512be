#pragma once

#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch/CMonoPsola.h"

#include <cstdint>

namespace PSOLASynthForDurmixProV3
{
class CPSOLASynthesisIf;
}

/** The second-generation monophonic engine: time-stretch and pitch-shift by PSOLA alone
    (pitch marks from the analysis, grains laid out by the synthesis, which applies both
    factors). Mode 3 tracks the pitch and keeps grains unresampled; mode 4 is the plain set-up.
    Factors are refused (2) below the minimum combined factor, outside the pitch and stretch
    the library serves and where the buffers cannot hold the input a block reads ahead
    (CMonoPsola::serves); nothing is written back.

    Lifecycle: attachCore (run by the factory) creates the mark list, the analysis and the
    synthesis sized for the minimum combined factor; releaseCore deletes them. process,
    flushBuffer and the setters never allocate. One thread at a time.
*/
class CdurmixUNAROV3 : public CDurmixProV3If
{
public:
    CdurmixUNAROV3 (int maxFramesPerBlock, int numChannels, int mode, float sampleRate, float minCombinedFactor);
    ~CdurmixUNAROV3() override = default;

    int process (float** in, int numInFrames, float** out) override { return core.process (in, numInFrames, out); }
    int getFramesNeeded (int numOutFrames) override;
    int getFramesNeededNow() override;
    int getMaxFramesNeeded (float stretch, float pitch) override;
    int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) override;
    int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) override;
    int setFormantFactor (float) override { return 0; }
    int setEnvelopeOrder (int) override { return 0; }
    int reset() override;
    int flushBuffer (float** out) override;
    int getLatency() override { return core.getReadyFrames(); }
    int setStereoInputMode (int) override { return 0; }
    int64_t getInputPosition() override { return static_cast<int64_t> (core.getSynthesisInputPosition()); }
    int setFreeze (bool, bool) override { return 0; }
    int releaseCore() override;
    int attachCore() override;

    int getFrameSize() const { return core.c; }
    int getMinNeed() const { return core.minNeed; }
    int getAnalysisBufferSize() const { return core.analysisBufferSize; }

private:
    CMonoPsola<PSOLASynthForDurmixProV3::CPSOLASynthesisIf> core;
    int32_t mode;
    float minCombinedFactor;
};
