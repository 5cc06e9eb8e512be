#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/basics/tvnfMemory.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CSpectralEnvelopeCore.h"

#include <memory>
#include <new>

class CtvnfFFT_If;

/** What tells the two generations of the band splitter apart. */
struct CFFTSplitSettings
{
    int maxChannels;
    bool adaptiveSplit;          // each frame lowers the channel's split bin towards the spectral centroid
    bool subtractHighBand;       // out1 = full band - high band (the band below the split)
    bool wholePartials;          // a partial near the ramp goes whole to one band (see processFrame)
    bool zeroTinyHighBand;       // high-band samples with |x| < 1e-12 become 0
    bool copyHopWhenUnwarped;    // q = 1: the input's first hop is copied, not overlap-added
    bool warpLowBinsByRatio;     // the unwarped low bins are scaled by env[k] / env[k], not by 1
    bool zeroNyquistWhenWarping; // the Nyquist term is cleared after warping
    bool orderScalesWithRate;    // envelope orders are given at 44100 Hz and scaled to the rate
    bool resetClearsWholeBuffers;
    CSpectralEnvelopeSettings envelope;
};

/** Short-time Fourier band splitter shared by both generations (CFFTSplit, CFFTSplitV3): per
    channel, out2 carries the band above the split frequency (a linear ramp over the bins just
    below it) and out1 the full band or the band below the split. With a formant factor
    q != 1 the spectral envelope is warped (bin k takes the envelope of bin round(k·q)) in
    both outputs. Frames of N with hop N/2 and a sine window; latency N/2.

    Lifecycle: a generation's CreateInstance sizes everything for bufferLength frames per
    call; process, reset and the setters never allocate. One thread at a time.
*/
class CFFTSplitCore : public CtvnfHeapObject
{
public:
    /** Appends numFrames per channel (in null: one hop of silence) plus offset, writes every
        completed hop to out1/out2 and returns the frames written (a multiple of the hop).
        Input beyond the buffer length is not taken. */
    int process (float** in, float** out1, float** out2, int numFrames, float offset);
    void setSplitFrequency (float hz);
    /** Restores the half frame of latency, clears the buffers and sets the formant factor
        back to 1. */
    void reset();
    void setFormantFactor (float q) { formantFactor = q; }
    float getFormantFactor() const { return formantFactor; }
    void setEnvelopeOrder (int order);
    int getEnvelopeOrder() const { return envelopeOrder; }
    int getHop() const { return hop; }
    int getFftSize() const { return n; }
    int getSplitBin() const { return splitBin; }

protected:
    CFFTSplitCore (const CFFTSplitSettings& settings, int sampleRate, int numChannels, int fftSize, int bufferLength,
                   float splitFrequency);
    ~CFFTSplitCore();
    CFFTSplitCore (const CFFTSplitCore&) = delete;
    CFFTSplitCore& operator= (const CFFTSplitCore&) = delete;

    /** Makes a generation's Split. Returns 0, 5000004 (rate below 8000 Hz), 5000005 (no
        channels, or more than the generation takes), 5000003 (FFT size not a power of two
        >= 16) or 1000001. bufferLength 0 selects 32·fftSize. */
    template <class Split>
    static int create (Split*& out, const CFFTSplitSettings& settings, int sampleRate, int numChannels, int fftSize,
                       int bufferLength, float splitFrequency)
    {
        out = nullptr;
        if (sampleRate < 8000)
            return tvnfErrSampleRate;
        if (numChannels <= 0 || numChannels > settings.maxChannels)
            return tvnfErrChannels;
        if (fftSize < 16 || (fftSize & (fftSize - 1)) != 0 || bufferLength < 0)
            return tvnfErrArgument;
        tvnfInit (-1);
        try
        {
            std::unique_ptr<Split> s (
                new Split (sampleRate, numChannels, fftSize, bufferLength > 0 ? bufferLength : 32 * fftSize, splitFrequency));
            if (! s->prepare())
                return tvnfErrMemory;
            out = s.release();
        }
        catch (const std::bad_alloc&)
        {
            return tvnfErrMemory;
        }
        return tvnfOk;
    }

    /** 5000003 for null; otherwise deletes and clears p. */
    template <class Split>
    static int destroy (Split*& p)
    {
        if (p == nullptr)
            return tvnfErrArgument;
        delete p;
        p = nullptr;
        return tvnfOk;
    }

    float channelSplitBin (int c) const { return channelSplitBins[c]; }

private:
    bool prepare();
    void applyEnvelopeOrder (int order);
    void followCentroid (int c);
    void processFrame (int c);
    void scaleBin (float* spectrum, int k, float g) const;
    /** The high band's gain per bin of the current spectrum for split bin k1 and ramp width
        m, into highGain. */
    void computeHighGains (int k1, int m);

    const CFFTSplitSettings generation;
    int sampleRate;
    float splitFrequency;
    float formantFactor = 1.0f;
    int channels;
    int inputFill;
    int outputFill = 0;
    int bufferLength;
    int n, hop;
    int splitBin;
    int lowBinCount = 4;
    int envelopeOrder = 0;
    Vector<float>* inputs = nullptr;
    Vector<float>* full = nullptr; // the band below the split once the high band is subtracted
    Vector<float>* high = nullptr;
    Vector<float> work, spectrum, magnitude, envelope, window, channelSplitBins, highGain;
    CtvnfFFT_If* fft = nullptr;
    CSpectralEnvelopeCore* envelopeEstimator = nullptr;
};
