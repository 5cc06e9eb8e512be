#pragma once

#include "dsp/stretch/CMonoPsola.h"
#include "dsp/stretch1/CDurmixProIf.h"

namespace PSOLASynthForDurmixPro
{
class CPSOLASynthesisIf;
}

/** The first-generation monophonic engine (modes 4 and 5): time-stretch and pitch-shift by
    PSOLA alone, with the first-generation synthesis applying both factors. Mode 4 tracks the
    pitch (analysis block 1024) and keeps grains unresampled; mode 5 is the plain set-up whose
    synthesis resamples its grains by the pitch factor. Factors are refused (5000003) outside
    the pitch and stretch the library serves and where the buffers cannot hold the input a
    block reads ahead (CMonoPsola::serves: small stretches, more so below pitch 1); nothing is
    written back; the input position is not tracked (0).

    The input need looks two blocks ahead on the marks: while they do not reach that far, it
    asks for a frame-sized estimate, so process does not run out of marks in steady state.

    Lifecycle: init (run by the factory) creates the mark list, the analysis (sized for
    stretch 0.1 with pitch 4) and the synthesis; the destructor deletes them. process,
    flushBuffer and the setters never allocate. One thread at a time.
*/
class CdurmixUNARO : public CDurmixProIf
{
public:
    CdurmixUNARO (int maxFramesPerBlock, int numChannels, int mode, float sampleRate);
    ~CdurmixUNARO() override = default;

    /** 0 or 1000001. */
    int init();

    /** 0; -1 when the marks ran out before the first block; the frames made before they ran
        out; 5000003 when the input does not fit the analysis buffer (nothing is taken). */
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
    CMonoPsola<PSOLASynthForDurmixPro::CPSOLASynthesisIf> core;
    int mode;
};
