#pragma once

#include "dsp/basics/tvnfMemory.h"

/** The operations of a PSOLA synthesis, the same in both generations; each generation's
    CPSOLASynthesisIf adds its own factory (see there for sizes and lifecycle).

    Builds the output grain by grain from the input and the shared pitch marks for a stretch
    and a pitch factor. Grains are taken around marks and laid one output period apart; with
    transient mode on, onsets are copied unstretched; optionally each grain is resampled by
    the pitch factor. process never allocates: input that does not fit the capacity set at
    creation is refused. Destroy with delete. One thread at a time.
*/
class CPSOLASynthesisOperations : public CtvnfHeapObject
{
public:
    virtual ~CPSOLASynthesisOperations() = default;
    virtual int reset() = 0;
    virtual int setStartPosition (int inputPosition) = 0;
    virtual int shiftMarkIndex (int delta) = 0;
    /** Appends numInFrames frames per channel and writes one block to out (out may be in).
        Returns 0; -1 when the marks cannot supply the next grain (out untouched); 5000002
        when the input would overflow the buffers (nothing taken). */
    virtual int process (float** in, int numInFrames, float** out) = 0;
    /** The input frames the next process must receive; -1 when the marks cannot tell yet
        (no marks, or they end before the block would be complete). */
    virtual int getInputFramesNeeded() = 0;
    virtual int getInputFramesNeededFor (int blockSize) = 0;
    virtual int setPitchFactor (float p) = 0;
    virtual int setGrainResamplingDisabled (bool off) = 0;
    virtual int setStretchFactor (float s) = 0;
    virtual int setTransientMode (bool on) = 0;
    virtual int setTransientLookahead (int frames) = 0;
    virtual int setTransientThreshold (float threshold) = 0;
    virtual int getReadyFrames() const = 0;
    virtual float getCurrentPitchPeriod() const = 0;
    virtual float getCurrentEnergy() const = 0;
    virtual float getCurrentPitchSpread() const = 0;
    virtual int setFreeze (bool freeze) = 0;
    /** The read position in input frames: absolute in the first generation; in the second,
        the input position minus write position / stretch. */
    virtual double getInputPosition() const = 0;
    /** The input position the next output frame to go out stems from: the read position
        less the output written ahead of it, over the stretch (both generations). */
    virtual double getNextOutputInputPosition() const = 0;
    /** Input position = write position / stretch + offset. */
    virtual int alignInputPosition (double offset) = 0;
    virtual int setBlockSize (int blockSize) = 0;
    virtual int getCurrentMarkIndex() const = 0;
    /** The most input frames the buffers hold past the mark the synthesis reads at: the
        input capacity less the margin kept before that mark. */
    virtual int getInputReach() const = 0;
    /** The input frames the next process can take: the capacity less what the synthesis
        keeps of its input (from the margin before the mark it reads at on). */
    virtual int getInputRoom() const = 0;
};
