#pragma once

#include "dsp/stretch/CMonoPsola.h"
#include "dsp/stretch1/CDurmixProIf.h"

/** The first-generation monophonic engine: time-stretch and pitch-shift by PSOLA alone.
    Mode 4 tracks the pitch (analysis block 1024) and keeps grains unresampled; mode 5 is the
    plain set-up whose synthesis resamples its grains by the pitch factor. Any factor is
    accepted and nothing is written back; the input position is not tracked (0).

    Lifecycle: init (run by the factory) creates the mark list, the analysis (sized for
    stretch 0.1 with pitch 4) and the synthesis; the destructor deletes them. process,
    flushBuffer and the setters never allocate. One thread at a time.
*/
class CdurmixUNARO : public CDurmixProIf
{
public:
    CdurmixUNARO (int maxFramesPerBlock, int numChannels, int mode, float sampleRate);
    ~CdurmixUNARO() override = default;

    int init();

    int process (float** in, int numInFrames, float** out) override { return core.process (in, numInFrames, out); }
    int getFramesNeeded (int numOutFrames) override;
    int getFramesNeededNow() override;
    int getMaxFramesNeeded (float stretch, float pitch) override;
    int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) override;
    int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) override;
    int reset() override;
    int flushBuffer (float** out) override;
    int getLatency() override { return core.getReadyFrames(); }
    int setStereoInputMode (int) override { return 0; }
    int setFormantFactor (float) override { return 0; }
    int setEnvelopeOrder (int) override { return 0; }
    double getInputPosition() override { return 0.0; }

    int getFrameSize() const { return core.c; }
    int getMinNeed() const { return core.minNeed; }
    int getAnalysisBufferSize() const { return core.analysisBufferSize; }

private:
    CMonoPsola core;
    int mode;
};
