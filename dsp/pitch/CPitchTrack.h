#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/basics/tvnfMemory.h"
#include "dsp/pitch/PitchTrackResult.h"

class CPTPreProcess;
class CPTAnalysisNew;
struct tvnfRingBuffer;

/** Frame-based fundamental-frequency tracker: converts its input to 11025 Hz mono, cuts it
    into frames of 1024 samples with a hop of 256 (mode 0) or 128 (mode 1) and estimates the
    fundamental of each frame.

    Lifecycle: CreateInstance allocates everything; analyse and reset never allocate.
    One thread at a time.
*/
class CPitchTrack : public CtvnfHeapObject
{
public:
    static constexpr int ringSize = 16384;
    static constexpr int maxBlockFrames = 16384;

    /** mode 0 (FFT 4096, hop 256) or 1 (FFT 8192, hop 128). Returns 0, 5000004 for a rate
        below 8000 Hz, 5000003 for another mode or no channels, 1000001 when a part cannot
        be made (out stays null). */
    static int CreateInstance (CPitchTrack*& out, int sampleRate, int numChannels, int mode);
    static int DestroyInstance (CPitchTrack*& p);

    /** Feeds n interleaved frames; *out receives the result of the last frame completed (and
        is left untouched when none was). n > 16384 -> 5000003 and nothing changes. */
    int analyse (const float* in, int n, PitchTrackResult* out);
    void reset();
    /** Input frames that yield one hop at the working rate. */
    int getHopInputFrames() const;

    /** Frames analysed since creation or the last reset. */
    int getFramesAnalysed() const { return framesAnalysed; }
    int getHop() const { return hop; }
    int getFftSize() const { return fftSize; }

    ~CPitchTrack();

private:
    CPitchTrack (int mode, int numChannels);

    CPTPreProcess* preProcess = nullptr;
    CPTAnalysisNew* estimator = nullptr;
    tvnfRingBuffer* ring = nullptr;
    int fftSize = 0;
    int hop = 0;
    int frameLength = 1024;
    int channels;
    Vector<float> frame;
    float largestRms = 0.0f;
    int framesAnalysed = 0;
    PitchTrackResult last;
};
