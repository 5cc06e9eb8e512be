#pragma once

#include "dsp/basics/tvnfMemory.h"

/** The first-generation public face for time-stretching and pitch-shifting.

    Create by mode with CreateInstance, then per block: the formant setter, both factors with
    setPitchRefStretchFactor (pitch by reference, stretch, adjustLatency false; the reference
    factor comes back with the value in effect), getFramesNeeded for the block's output frames
    and process with exactly that many input frames. flushBuffer drains the end (frames
    written, or -1 when nothing is left); reset starts a new stream; DestroyInstance releases
    the engine and clears the caller's pointer.

    Modes: 0 and 1 Pro, 2 and 3 Classic (multichannel phase vocoder in its mode 0 or 1), 4 and
    5 monophonic PSOLA. Status codes: 0, 1000001 (initialisation failed), 5000002, 5000003,
    5000004, 5000005. Audio is non-interleaved 32-bit float, one pointer per channel.

    No allocation, lock or I/O after creation; one engine is used by one thread at a time.
*/
class CDurmixProIf : public CtvnfHeapObject
{
public:
    /** Checks, in order: maxFramesPerBlock <= 1024 (5000003), sample rate in 8000..384000
        (5000004), 1..48 channels (5000005), a known mode (5000003); 1000001 when the engine
        cannot be set up, memory exhaustion included. *out is null on failure. */
    static int CreateInstance (CDurmixProIf** out, int maxFramesPerBlock, int numChannels, int mode, float sampleRate);
    /** 5000003 for a null engine; otherwise deletes it, clears *engine and returns 0. */
    static int DestroyInstance (CDurmixProIf** engine);

    virtual ~CDurmixProIf() = default;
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
    virtual int setFormantFactor (float factor) = 0;
    virtual int setEnvelopeOrder (int order) = 0;
    virtual double getInputPosition() = 0;

private:
    static int createEngine (CDurmixProIf** out, int maxFramesPerBlock, int numChannels, int mode, float sampleRate);
};
