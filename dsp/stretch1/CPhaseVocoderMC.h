#pragma once

#include "dsp/stretch/CFFT.h"
#include "dsp/stretch/CTBuffer.h"

#include <cstdint>

/** The frame kernel of the first-generation multichannel phase vocoder.

    Per internal channel it keeps the sliding analysis frame, the spectrum, the previous
    analysis phase, the synthesis phase and the overlap-add buffer; the peaks, their regions,
    the transient analysis and the per-peak phase rotation are computed once per frame on the
    lead channel (channel 0) and applied to every channel alike, which keeps the phase
    relations between channels intact.

    Lifecycle: init (allocates everything), then setHops / processChannel / clear any number
    of times without allocating. processChannel must be called for channel 0 first in every
    frame. One thread at a time.
*/
class CPhaseVocoderMC : public CtvnfHeapObject
{
public:
    CPhaseVocoderMC();
    virtual ~CPhaseVocoderMC();

    /** 0, or 1000001 when the FFT cannot be created; throws std::bad_alloc on no memory. */
    int init (int frameSize, int synthesisHop, int analysisHop, int numChannels);

    /** Installs new hops and the time ratio (the ratio takes effect at the next frame). */
    void setHops (int synthesisHop, int analysisHop, float ratio);

    /** Bins processed: 0 .. limit-1 (at most N/2). */
    void setBinLimit (int limit);
    int getBinLimit() const { return binLimit; }

    /** Shifts anaHop new input frames into channel c's analysis frame without synthesis. */
    void shiftOnly (int c, const float* in);

    /** Runs one frame of channel c on anaHop input frames and writes synHop output frames. */
    void processChannel (int c, const float* in, float* out);

    /** All buffers zero, ratio 1, bin limit N/2, frame counter 0. */
    void clear();

    int getNumPeaks() const { return numPeaks; }

private:
    void buildWindow();
    void buildNormaliser (float* norm, int hop);
    void analyse (int c, const float* in);
    void leadPhases();
    void synthesise (int c, float* out);

    CFFT fft;
    CTBuffer<float> frame, spectrum, previousPhase, synthesisPhase, overlap;
    CTBuffer<float> window, normaliser, expectedAdvance, magnitudeHistory, advance, phase;
    CTBuffer<float> rotationCos, rotationSin, rotationAngle, work;
    CTBuffer<int32_t> peaks, regionMap, peakScratch;
    CTBuffer<double> hamming, sumScratch; // the window's base and the normaliser's sums
    int32_t windowPower = 0; // the power the window was built with (0: not yet)
    int32_t N = 0, half = 0, numChannels = 0;
    int32_t anaHop = 0, synHop = 0, binLimit = 0, numPeaks = 0, frameCount = 0;
    float ratio = 1.0f, pendingRatio = 1.0f;
};
