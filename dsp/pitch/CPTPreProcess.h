#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/basics/tvnfMemory.h"
#include "dsp/pitch/CEqIf.h"

class CResampleBase;
struct tvnfRingBuffer;

/** The pitch tracker's front end: mixes interleaved input down to mono, resamples it to
    11025 Hz, low-passes it at 4000 Hz (the 30 Hz high-pass is configured but stays in
    bypass at that rate) and writes it into the tracker's ring.

    Lifecycle: CreateInstance sizes everything for blocks of up to maxBlockFrames input
    frames; process and reset never allocate (reset recreates nothing: it clears the
    resampler's state). One thread at a time.
*/
class CPTPreProcess : public CtvnfHeapObject
{
public:
    static constexpr int workingRate = 11025;
    static constexpr int maxBlockFrames = 16384;

    static int CreateInstance (CPTPreProcess*& out, int sampleRate, int numChannels);
    static int DestroyInstance (CPTPreProcess*& p);

    /** numFrames interleaved frames of `in` (at most maxBlockFrames) go into the ring; returns
        the number of samples written at the working rate. */
    int process (const float* in, int numFrames, tvnfRingBuffer& ring);
    void reset();
    /** Input frames the resampler needs for numOut frames at the working rate. */
    int getInputFrames (int numOut) const;

    ~CPTPreProcess();

private:
    CPTPreProcess (int sampleRate, int numChannels);

    CResampleBase* resampler = nullptr;
    Singlix::CEqIf* lowPass = nullptr;
    Singlix::CEqIf* highPass = nullptr;
    int channels;
    int inputRate;
    Vector<float> mono; // mixed-down and resampled block
};
