#pragma once

#include "dsp/basics/tvnfStretchFollower.h"
#include "dsp/stretch1/CdurmixProDirect.h"

#include <cstdint>

/** The first-generation Pro engine (modes 0 and 1): adapts the hop-wise core to caller
    blocks of any size up to the maximum block. Input is queued; hops run until the requested
    output is ready; the output queue starts with a deficit of the engine's latency (F / pitch
    at the pitch in force before the first process), so the first `latency` frames the core
    makes are never delivered. Where the factors change faster than the hops, the hops briefly
    run at a stretch near the caller's, so that the input position keeps to what the caller's
    factors ask for (tvnfStretchFollower); the pitch stays the caller's.

    Lifecycle: the factory constructs and runs init; per block getFramesNeeded then process
    with exactly that many input frames; flushBuffer at the end of the input; reset starts a
    new stream. Nothing allocates after init. One thread at a time.
*/
class CdurmixPro : public CdurmixProDirect
{
public:
    CdurmixPro (int maxFramesPerBlock, int numChannels, int mode, float sampleRate);
    ~CdurmixPro() override;

    /** 0 or 1000001. */
    int init();

    /** 0 when requestedFrames frames were written to out; -1 when the queued input ran out
        first (nothing delivered, the input already used is dropped, the rest stays queued);
        5000003 when the input is more than both the last getFramesNeeded asked for and the
        input queue's room (nothing taken). A block may ask for more input than the queue
        holds: it is taken in as the hops use it. */
    int process (float** in, int numInFrames, float** out) override;
    int getFramesNeeded (int numOutFrames) override;
    int getFramesNeededNow() override;
    int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) override;
    int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) override;
    int reset() override;
    int flushBuffer (float** out) override;
    int getLatency() override { return outFill; }
    double getInputPosition() override;
    int getOutputFramesBuffered() override { return outFill; }
    /** Input frames process kept since reset: those the hops used and those still queued. */
    int64_t getInputFramesKept() const { return inputUsed + inFill; }

private:
    void realignLatency();
    float** inputAt (int frame);
    /** Output pointers at `frame` of the output queue; also tells the core how many frames
        the queue can take from there. */
    float** outputAt (int frame);
    void deliver (float** out, int numFrames);
    /** The hop-wise core's own factor setters, for the stretch follower. */
    struct CoreFactors
    {
        CdurmixProDirect& core;
        int setStretchRefPitchFactor (float* stretch, bool adjust, float pitch)
        {
            return core.CdurmixProDirect::setStretchRefPitchFactor (stretch, adjust, pitch);
        }
        int setPitchRefStretchFactor (float* pitch, bool adjust, float stretch)
        {
            return core.CdurmixProDirect::setPitchRefStretchFactor (pitch, adjust, stretch);
        }
    };

    int requestedFrames;
    int outFill = 0, inFill = 0, latency = 0, lastNeed = 0;
    int latencyHeadroom = 0;
    int64_t inputUsed = 0; // input frames the hops took since reset, padding excluded
    bool first = true;
    tvnfStretchFollower follower;
    float* outQueue[maxChannels] = {}; // origin: latencyHeadroom frames into each buffer
    float* inQueue[maxChannels] = {};
    float* inPointers[maxChannels] = {};
    float* outPointers[maxChannels] = {};
};
