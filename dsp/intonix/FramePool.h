#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/intonix/IntonixSpectralFrame.h"

#include <memory>

/** The analysis frames of one processor, allocated once and recycled: a frame is in use from
    acquire until the resynthesis hands it back and it is released.

    Lifecycle: configure (allocates) -> acquire / release per hop (no allocation) -> clear.
    One thread at a time.
*/
class FramePool
{
public:
    void configure (int numFrames, int fftSize, int peakCapacity, int channels);
    /** The free frame with the lowest index, or null when every frame is in use. */
    SpectralFrame* acquire();
    /** Returns a frame of this pool; other pointers are ignored. */
    void release (SpectralFrame* frame);
    /** Marks every frame free. */
    void clear() { inUse.setZero(); }

    int size() const { return count; }
    int getNumInUse() const;

private:
    std::unique_ptr<SpectralFrame[]> frames;
    Vector<int> inUse;
    int count = 0;
};

/** Codes the channels so that channel 0 carries the sum the analysis looks at: mid/side for
    two channels, cumulative sums from the top for more, nothing for one. */
struct ChannelCoder
{
    static void encode (float* const* ch, int numChannels, int numFrames);
    static void decode (float* const* ch, int numChannels, int numFrames);
};
