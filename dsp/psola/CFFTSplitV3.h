#pragma once

#include "dsp/psola/CFFTSplitCore.h"

/** Short-time Fourier band splitter of the second generation (see CFFTSplitCore): per
    channel, out1 carries the full band and out2 the band above the configured split
    frequency. With q = 1 the first band is the windowed input overlap-added like a
    transform's output. Envelope orders are given at 44100 Hz and scaled to the rate; reset
    zeroes only what the next frame reads.

    Lifecycle: CreateInstance sizes everything for bufferLength frames per call; process,
    reset and the setters never allocate. One thread at a time.
*/
class CFFTSplitV3 : public CFFTSplitCore
{
public:
    /** Returns 0, 5000004 (rate below 8000 Hz), 5000005 (no channels), 5000003 (FFT size not
        a power of two >= 16) or 1000001. bufferLength 0 selects 32·fftSize. */
    static int CreateInstance (CFFTSplitV3*& out, int sampleRate, int numChannels, int fftSize, int bufferLength,
                               float splitFrequency);
    static int DestroyInstance (CFFTSplitV3*& p) { return destroy (p); }

private:
    friend class CFFTSplitCore;
    CFFTSplitV3 (int sampleRate, int numChannels, int fftSize, int bufferLength, float splitFrequency);
};
