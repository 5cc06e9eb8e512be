#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cstdint>

/** The second-generation public face for time-stretching and pitch-shifting.

    Create by mode with CreateInstance, then per block: the formant setter, both factors with
    setPitchRefStretchFactor (pitch by reference, stretch, adjustLatency false; the factor
    passed by reference comes back with the value in effect), getFramesNeeded for the block's
    output frames, and process with exactly that many input frames. flushBuffer drains the
    end; reset starts a new stream; DestroyInstance releases the engine (the caller clears its
    own pointer).

    Modes: 0 Pro core, 1 efficient core, 3 and 4 monophonic PSOLA engines, 2 and every other value
    the mobile core. Status codes: 0, 1000001 (creation or initialisation failed), 2
    (combined factor below the minimum), 5000003, 5000004, 5000005. Audio is non-interleaved 32-bit float, one pointer per channel.

    No allocation, lock or I/O after creation; one engine is used by one thread at a time.
*/
class CDurmixProV3If : public CtvnfHeapObject
{
public:
    static int CreateInstance (CDurmixProV3If** out, int maxFramesPerBlock, int numChannels, int mode,
                               float sampleRate, float minCombinedFactor);
    static int DestroyInstance (CDurmixProV3If* engine);

    virtual ~CDurmixProV3If() = default;
    virtual int process (float** in, int numInFrames, float** out) = 0;
    virtual int getFramesNeeded (int numOutFrames) = 0;
    virtual int getFramesNeededNow() = 0;
    virtual int getMaxFramesNeeded (float stretch, float pitch) = 0;
    virtual int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) = 0;
    virtual int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) = 0;
    virtual int setFormantFactor (float factor) = 0;
    virtual int setEnvelopeOrder (int order) = 0;
    virtual int reset() = 0;
    virtual int flushBuffer (float** out) = 0;
    virtual int getLatency() = 0;
    virtual int setStereoInputMode (int mode) = 0;
    virtual int64_t getInputPosition() = 0;
    virtual int setFreeze (bool freeze, bool keepReadingInput) = 0;
    /** Lifecycle hooks: the engine's teardown before destruction, and its initialisation. */
    virtual int releaseCore() = 0;
    virtual int attachCore() = 0;
};
