/*
 * Interface for driving a core cycle by cycle: a cycle's work is split into getNumSteps calls of
 * runStep, and collectOutput hands over what they made.
 */
#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cstdint>

/** Cycle-by-cycle driver of a second-generation core (see CDurmixV3Direct). */
class CDurmixV3DirectIf : public CtvnfHeapObject
{
public:
    virtual ~CDurmixV3DirectIf() = default;
    virtual int processFirstHop (float** in, int numFrames, float** out) = 0;
    virtual int getOutputLatency() = 0;
    /* CDurmixV3Direct accepts modes 0 to 2 and refuses input shorter than the core's priming
       frames. */
    virtual int processTransition (float** in, int numFrames, float** out, int mode) = 0;
    virtual int setInput (float** in, int numFrames) = 0;
    virtual int runStep() = 0;
    virtual int collectOutput (float** out) = 0;
    virtual int getNumSteps() = 0;
    virtual int getNumOutputFrames() = 0;
    virtual int getPrimingFrames() = 0;
    virtual int getFramesNeededNow() = 0;
    virtual int getMaxFramesNeeded() = 0;
    virtual int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) = 0;
    virtual int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) = 0;
    virtual void reset() = 0;
    virtual int64_t getInputPosition() = 0;
    virtual int flushBuffer (float** out) = 0;
    virtual int setStereoInputMode (int mode) = 0;
    virtual int setCutoffFrequency (float hz) = 0;
    virtual int setFreeze (bool freeze, bool keepReadingInput) = 0;
    /* CDurmixV3Direct returns 2 and changes nothing during a transition or when stretch times
       pitch is below the core's minimum; either span being shorter than one frame is an argument
       error. */
    virtual int alignPositions (int inputPosition, int outputPosition, float* pitch, bool flag) = 0;
    virtual void getPositions (int* input, int* output) = 0;
    virtual bool isTransientPositionReached() = 0;
};
