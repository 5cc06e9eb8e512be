#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cstdint>

/** The interpolating resampler that applies the pitch factor inside the phase-vocoder
    engines: an eight-point Kaiser-windowed sinc (beta 3.5) from a table of 1024 fractional
    positions, within 0.25 dB of flat up to 0.36 of the sample rate (16 kHz at 44.1 kHz) at
    every position. (A four-point Hermite interpolator lost up to 4.6 dB there, 1.8 dB on
    average: a high tone shifted down came out well over a decibel low.) Taking every input
    frame at step 1 it reproduces its input exactly. The mode given at construction is kept
    for the interface; every mode interpolates alike.

    process reads non-interleaved channels and writes one output per `step` input frames;
    output j interpolates between the input frames four and three before the read position,
    a fixed delay of `delayFrames` input frames (zeros at the start).

    Lifecycle: construct, init (allocates maxFrames per channel; the first init in the
    program builds the table all resamplers share), then
    process/reset any number of times without allocating. One thread at a time.
*/
class CFastResample : public CtvnfHeapObject
{
public:
    /** Input frames between an input frame and the output that lies on it. */
    static constexpr int delayFrames = 4;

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
    /** The interpolation table, (positions + 1) × taps coefficients, built on first use. */
    static const float* sharedTable();

    static constexpr int taps = 8;
    static constexpr int positions = 1024; // fractional positions of the table

    float** buffers = nullptr; // per channel: taps history floats, then maxFrames
    const float* table = nullptr; // sharedTable(), once initialised
    float fraction = 0.0f;
    int32_t readPosition = 0;
    int32_t numChannels;
    int32_t maxFrames;
    double position = 0.0;
};
