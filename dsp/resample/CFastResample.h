#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cstdint>

/** A cheap four-point interpolating resampler (Hermite in mode 1, a cubic polynomial
    otherwise) for applying pitch factors inside the phase-vocoder engines.

    process reads non-interleaved channels and writes one output per `step` input frames;
    output j interpolates between the input frames two and one before the read position, a
    fixed delay of two input frames (zeros at the start).

    Lifecycle: construct, init (allocates maxFrames per channel), then process/reset any
    number of times without allocating. One thread at a time.
*/
class CFastResample : public CtvnfHeapObject
{
public:
    CFastResample (int numChannels, int maxFrames, int mode);
    virtual ~CFastResample();
    CFastResample (const CFastResample&) = delete;
    CFastResample& operator= (const CFastResample&) = delete;

    /** 0, or 1000001 when a buffer cannot be obtained. */
    int init (int maxFrames);
    int init();
    void reset();

    /** numFrames <= maxFrames (otherwise nothing is done and 0 is returned); out may be in.
        Returns the number of output frames written. */
    int process (float** in, int numFrames, float** out, float step);
    /** The frames process would write for numFrames input frames at `step`, from the position
        the last call left (which a change of step carries over, so the count is not simply
        numFrames / step). */
    int getOutputCount (int numFrames, float step) const;

private:
    void release();

    float** buffers = nullptr; // per channel: 4 history floats, then maxFrames
    float fraction = 0.0f;
    int32_t readPosition = 0;
    int32_t numChannels;
    int32_t maxFrames;
    double position = 0.0;
    bool hermite;
};
