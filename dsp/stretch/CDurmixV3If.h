/*
 * Interface for block-wise use of an engine, where the caller asks how much input an output size
 * needs and then passes that input to process.
 */
#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cstdint>

/** Block adapter of every second-generation engine (see CDurmixV3). */
class CDurmixV3If : public CtvnfHeapObject
{
public:
    virtual ~CDurmixV3If() = default;
    virtual int process (float** in, int numInFrames, float** out) = 0;
    virtual int getFramesNeeded (int numOutFrames) = 0;
    virtual int getFramesNeededNow() = 0;
    virtual int getMaxFramesNeeded() = 0;
    /* The pointer lets an implementation write back the factor it really applies; the factor
       passed by value cannot change for the caller. */
    virtual int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) = 0;
    virtual int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) = 0;
    virtual void reset() = 0;
    virtual int flushBuffer (float** out) = 0;
    virtual int getLatency() = 0;
    virtual int setStereoInputMode (int mode) = 0;
    virtual int setCutoffFrequency (float hz) = 0;
    virtual int64_t getInputPosition() = 0;
    virtual int setFreeze (bool freeze, bool keepReadingInput) = 0;
};
