#pragma once

#include "dsp/basics/tvnfStretchFollower.h"
#include "dsp/resample/CBuffSrc.h"
#include "dsp/stretch/CDurmixV3Direct.h"
#include "dsp/stretch/CDurmixV3If.h"

/** Turns a second-generation core into an engine driven with blocks of any size up to the
    maximum: per block the caller asks getFramesNeeded for N output frames, then hands exactly
    that many input frames to process, which returns N frames. The core's latency is
    discarded from the front of the output. Input and output wait in CBuffSrc queues. Where the
    factors change faster than the core's cycles, the core briefly runs at a stretch near the
    caller's, so that the input position keeps to what the caller's factors ask for
    (tvnfStretchFollower); the pitch stays the caller's.

    Lifecycle: construct (takes the core) -> attachCore (initialises core and buffers) ->
    factor setting, getFramesNeeded and process per block -> flushBuffer until -1 at the end;
    reset returns to the first-block state. No allocation after attachCore; one thread at a
    time.
*/
class CDurmixV3 : public CDurmixV3If
{
public:
    CDurmixV3 (CDurmixCoreBase* core, int maxFramesPerBlock, int numChannels);
    ~CDurmixV3() override;

    /** 0, or 1000001 when the core or a buffer cannot be initialised. */
    int attachCore();
    void releaseCore() { direct.getCore()->release(); }
    CDurmixCoreBase* getCore() { return direct.getCore(); }

    /** 0 with blockSize frames in out; 5000003 for less input than asked for; -1 when the
        input did not make a whole block (out is cleared, nothing is lost: the frames made
        come with the next block); a negative status of the first hop as it is. */
    int process (float** in, int numInFrames, float** out) override;
    int getFramesNeeded (int numOutFrames) override;
    int getFramesNeededNow() override;
    int getMaxFramesNeeded() override;
    int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) override;
    int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) override;
    void reset() override;
    int flushBuffer (float** out) override;
    int getLatency() override { return outRing.getNumFramesAvailable(); }
    int setStereoInputMode (int mode) override { return direct.setStereoInputMode (mode); }
    int setCutoffFrequency (float hz) override { return direct.setCutoffFrequency (hz); }
    int64_t getInputPosition() override;
    int setFreeze (bool freeze, bool keepReadingInput) override;

private:
    void queueOutput (int produced);
    /** Runs the core at the stretch that keeps the input position on the asked one. */
    void followStretch();

    CDurmixV3Direct direct;
    int32_t blockSize;
    int32_t maxBlockSize;
    int32_t outputPosition = 0;
    int32_t framesNeeded = 0;
    int32_t numChannels;
    bool isFirst = true;
    float stretchFactor = 1.0f, positionStretch = 1.0f, pitchFactor = 1.0f;
    bool frozen = false;
    tvnfStretchFollower follower;
    CBuffSrc inRing, outRing;
    CTBuffer<float> block;
    float** shifted = nullptr; // per-channel pointers into block, past the frames dropped

};
