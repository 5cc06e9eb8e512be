#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cstdint>

/** The first-generation multichannel phase vocoder: time-scales up to 48 channels by
    stretch × pitch with identity phase locking and transient phase resets shared by all
    channels, then resamples by the pitch factor.

    Modes 0 and 1 are the Classic engine; mode 2 is the band mode used inside the Pro engine
    (finer hops, no bin limit from the pitch factor).

    Lifecycle: CreateInstance (allocates everything), then per block getFramesNeeded and
    process with exactly that many input frames; flushBuffer at the end of the input; reset
    starts a new stream; delete releases it. process, flushBuffer and the setters never
    allocate. One thread at a time.
*/
class CDurmixMCIf : public CtvnfHeapObject
{
public:
    /** 0; 5000003 for more than 48 channels (*out untouched); 1000001 when init fails. */
    static int CreateInstance (CDurmixMCIf** out, int maxFramesPerBlock, int numChannels, int mode, float sampleRate);

    virtual ~CDurmixMCIf() = default;

    /** 0 when the requested frames were written to out; -1 when more input is needed;
        5000003 when the input would not fit the input queue (nothing is taken). */
    virtual int process (float** in, int numInFrames, float** out) = 0;
    virtual int getFramesNeeded (int numOutFrames) = 0;
    virtual int getFramesNeededNow() = 0;
    virtual int getMaxFramesNeeded (float stretch, float pitch) = 0;
    virtual int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) = 0;
    virtual int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) = 0;
    virtual int reset() = 0;
    virtual int flushBuffer (float** out) = 0;
    virtual int getLatency() = 0;
    virtual int setStereoInputMode (int mode) = 0;
    virtual int setSplitFrequency (float hz) = 0;
    virtual int64_t getInputPosition() = 0;
};
