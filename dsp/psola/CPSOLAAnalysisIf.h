#pragma once

#include "dsp/basics/tvnfMemory.h"

class CPitchMarksIf;

/** The analysis half of PSOLA: sums the input channels into one analysis signal and places
    pitch marks on it (one per period in voiced passages, at a bounded spacing elsewhere) in
    a shared mark list.

    Lifecycle: CreateInstance sizes every buffer; analyse, flush and reset never allocate.
    The caller never passes more frames to analyse than getFreeSpace returns. Destroy with
    delete. One thread at a time.
*/
class CPSOLAAnalysisIf : public CtvnfHeapObject
{
public:
    /** type 1 builds the correlating analysis, any other type the cheaper RT variant.
        blockMode -1 and 0 select the fixed block sizes the engines use; bufferSize 0 the
        default. Returns 0, 5000003 (null marks, rate >= 512000 Hz, a block mode below 16
        frames) or 1000001 (a part, such as the pitch tracker, cannot be made). */
    static int CreateInstance (CPSOLAAnalysisIf*& out, CPitchMarksIf* marks, int blockMode, int numChannels,
                               bool pitchTracking, int type, float sampleRate, int bufferSize);

    virtual ~CPSOLAAnalysisIf() = default;
    virtual int reset() = 0;
    /** Appends numFrames frames (in null: analyse what is buffered) and places marks. */
    virtual int analyse (float** in, int numFrames) = 0;
    virtual int addHopMark() = 0;
    /** Completes the marks up to the end of the input seen so far; the list then ends with a
        mark exactly there. */
    virtual int flush() = 0;
    virtual int getFreeSpace() const = 0;
    /** The longest distance between two neighbouring marks the analysis can place, in input
        frames, whatever the material: what a synthesis must be able to reach past a mark. */
    virtual int getLongestMarkDistance() const = 0;
};

/** The same interface; kept as its own type for the engines that ask for it. */
class CPSOLAAnalysisEnhIf : public CPSOLAAnalysisIf
{
};
