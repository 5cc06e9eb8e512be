#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

/** Band-limited windowed-sinc resampler (Kaiser window, a zero crossings per wing, 256 taps
    per zero crossing with linear interpolation), after J. O. Smith's bandlimited
    interpolation. CResampleFloat works on float samples, CResampleInt on int16.

    Output j lies at input position j / f (f = outRate / inRate): no time shift, but the
    first call after creation or reset holds back Xoff input frames as look-ahead (8 frames
    for a = 3 and f >= 1); Xoff grows for factors below 1 and shrinks only on reset.

    Lifecycle: created and initialised by CResampleIf::CreateInstance, which sizes the
    buffers for maxInputFrames per call and numChannels; process and reset never allocate.
    One thread at a time.
*/
class CResampleBase : public CtvnfHeapObject
{
public:
    /** Interleaved in and out (int16 for CResampleInt); numFrames <= maxInputFrames and
        numChannels <= the channels given at creation, otherwise nothing is done and 0 is
        returned. out may be in. Returns the number of output frames written. */
    virtual int process (const float* in, float* out, int numChannels, int numFrames,
                         float inRate, float outRate) = 0;
    /** Writes numFrames interleaved frames at the start of the window. */
    virtual void prime (const float* frames, int numChannels, int numFrames) = 0;
    /** What the next process with that many input frames returns. */
    virtual int getNumOutputFrames (int numFrames, float inRate, float outRate);
    virtual void reset();
    virtual int init();
    virtual void release();
    virtual ~CResampleBase();
    virtual void buildFilter (int tableSize) = 0;

    /** Input frames to pass so that the next process yields numOutFrames. */
    int getNumInputFramesNeeded (int numOutFrames, float inRate, float outRate) const;

    /** At set-up only: designs the filter again with this cutoff (a fraction of the lower of
        the two Nyquist frequencies; 0.9 + halfLength / 1280 by default) and Kaiser beta (9 by
        default). A cutoff of 1 passes everything up to that Nyquist frequency and leaves a
        signal untouched at equal rates.

        With unityGain (float samples only), every output sample is divided by the sum of the
        filter taps it used. A short kernel with a wide passband has taps whose sum swings by
        a few per cent with the fraction of a frame the output falls at (2.4 % at half a frame
        for a = 3, cutoff 1, beta 2.5); the fraction repeats at a fixed rate for a fixed
        factor, so the swing is heard as a tone (at pitch 0.7, one at a tenth of the sample
        rate), and it moves with the factor. Divided, a constant comes out at the same gain
        whatever the fraction and the factor. */
    void setPassband (float cutoffFraction, float kaiserBeta, bool unityGain = false)
    {
        cutoff = cutoffFraction;
        beta = kaiserBeta;
        unityGainAtEveryPhase = unityGain;
        buildFilter (tableSize);
    }

    int getHalfLength() const { return halfLength; }
    int getLookAhead() const { return xoff; }

protected:
    CResampleBase (int halfLength, int maxInputFrames, int numChannels);

    virtual std::size_t sampleSize() const = 0;

    /** The double-precision coefficient design shared by both variants. */
    double designCoefficient (int index) const;

    /** Xoff the factor needs; 0 when the factor is below what the buffers can hold. */
    int requiredLookAhead (float f) const;
    /** Output count for nx processable frames (ratios resolved to 1/100 frame). */
    static int outputCount (int nx, float f);
    static int filterStepFor (float f);

    template <typename Sample, typename Kernel>
    int run (Sample* buffer, const Sample* in, Sample* out, int nch, int numFrames, float f,
             Kernel&& kernel);

    void* buffer = nullptr; // interleaved, historyReserve + workLength frames
    int32_t halfLength;
    int32_t tableSize;
    int32_t xoff;
    int32_t fill = 0;         // frames held in the window
    int32_t windowOffset = 0; // frames from the buffer start to the window origin
    int32_t lastOutputCount = 0;
    int32_t filterStep = 0;
    int32_t tapsPerCrossing = 256;
    int32_t wingLength;
    int32_t historyReserve;   // frames
    int32_t channelsLastCall;
    int32_t workLength;       // frames
    int32_t maxInputFrames;
    int32_t numChannels;
    bool firstCall = true;
    bool unityGainAtEveryPhase = false;
    float cutoff;
    float beta = 9.0f;
    float gain = 0.99f;
    double t = 0.0;
};

template <typename Sample, typename Kernel>
int CResampleBase::run (Sample* samples, const Sample* in, Sample* out, int nch, int numFrames,
                        float f, Kernel&& kernel)
{
    lastOutputCount = 0;
    if (nch < 1 || nch > numChannels || numFrames < 0 || numFrames > maxInputFrames || ! (f > 0.0f))
        return 0;
    const int needed = requiredLookAhead (f);
    if (needed == 0)
        return 0;
    if (needed > xoff)
    {
        // Reach further back into the history reserve, keeping the alignment.
        const int g = needed - xoff;
        windowOffset -= g;
        t += g;
        fill += g;
        xoff = needed;
    }
    channelsLastCall = nch;

    Sample* window = samples + static_cast<std::ptrdiff_t> (windowOffset) * nch;
    std::memmove (window + static_cast<std::ptrdiff_t> (fill) * nch, in,
                  sizeof (Sample) * static_cast<std::size_t> (numFrames) * static_cast<std::size_t> (nch));
    fill += numFrames;
    if (numFrames > 0)
        firstCall = false; // from now on the held frames count towards the next need

    const int nx = fill - xoff - static_cast<int> (t);
    if (nx <= 0)
        return 0;

    const int count = outputCount (nx, f);
    filterStep = filterStepFor (f);
    const float increment = 1.0f / f;
    double tEnd = t;
    for (int ch = 0; ch < nch; ++ch)
    {
        double tt = t;
        for (int j = 0; j < count; ++j)
        {
            out[static_cast<std::ptrdiff_t> (j) * nch + ch] = kernel (window, ch, nch, tt, f);
            tt += increment;
        }
        tEnd = tt;
    }

    t = tEnd - nx;
    const int creep = static_cast<int> (t - xoff);
    t -= creep;
    const int shift = nx + creep;
    std::memmove (window, window + static_cast<std::ptrdiff_t> (shift) * nch,
                  sizeof (Sample) * static_cast<std::size_t> (fill - shift) * static_cast<std::size_t> (nch));
    fill -= shift;
    lastOutputCount = count;
    return count;
}
