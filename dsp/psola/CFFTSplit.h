#pragma once

#include "dsp/psola/CFFTSplitCore.h"

/** Short-time Fourier band splitter of the first generation (see CFFTSplitCore): per
    channel, out1 carries the signal below the split and out2 the signal above it, so
    out1 + out2 is the input. Each frame lowers the channel's split bin towards its spectral
    centroid (never above the configured one). With q = 1 the first band is the input
    itself; tiny high-band samples are flushed to zero. Envelope orders are in frames at any
    rate; reset zeroes the whole buffers.

    Lifecycle: CreateInstance sizes everything for bufferLength frames per call; process,
    reset and the setters never allocate. One thread at a time.
*/
class CFFTSplit : public CFFTSplitCore
{
public:
    static constexpr int maxChannels = 48;

    /** Returns 0, 5000004 (rate below 8000 Hz), 5000005 (no channels, or more than 48),
        5000003 (FFT size not a power of two >= 16) or 1000001. bufferLength 0 selects
        32·fftSize. */
    static int CreateInstance (CFFTSplit*& out, int sampleRate, int numChannels, int fftSize, int bufferLength,
                               float splitFrequency);
    /** 5000003 for null; otherwise deletes and clears p. */
    static int DestroyInstance (CFFTSplit*& p) { return destroy (p); }

    /** The split bin the last frame of channel c used. */
    float getChannelSplitBin (int c) const { return channelSplitBin (c); }

private:
    friend class CFFTSplitCore;
    CFFTSplit (int sampleRate, int numChannels, int fftSize, int bufferLength, float splitFrequency);
};
