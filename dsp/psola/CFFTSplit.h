#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/basics/tvnfMemory.h"

class CtvnfFFT_If;
class CSpectralEnvelope;

/** Short-time Fourier band splitter of the first generation: per channel, out1 carries the
    signal below the split and out2 the signal above it (a linear ramp over the bins just
    below the split bin), so out1 + out2 is the input. Each frame lowers the channel's split
    bin towards its spectral centroid (never above the configured one). With a formant
    factor q != 1 the spectral envelope is warped (bin k takes the envelope of bin
    round(k·q)) in both bands. Frames of N with hop N/2 and a sine window; latency N/2.

    Lifecycle: CreateInstance sizes everything for bufferLength frames per call; process,
    reset and the setters never allocate. One thread at a time.
*/
class CFFTSplit : public CtvnfHeapObject
{
public:
    static constexpr int maxChannels = 48;

    /** Returns 0, 5000004 (rate below 8000 Hz), 5000005 (no channels, or more than 48),
        5000003 (FFT size not a power of two >= 16) or 1000001. bufferLength 0 selects
        32·fftSize. */
    static int CreateInstance (CFFTSplit*& out, int sampleRate, int numChannels, int fftSize, int bufferLength,
                               float splitFrequency);
    /** 5000003 for null; otherwise deletes and clears p. */
    static int DestroyInstance (CFFTSplit*& p);
    ~CFFTSplit();

    /** Appends numFrames per channel (in null: one hop of silence) plus offset, writes every
        completed hop to out1/out2 and returns the frames written (a multiple of the hop).
        Input beyond the buffer length is not taken. */
    int process (float** in, float** out1, float** out2, int numFrames, float offset);
    void setSplitFrequency (float hz);
    /** Zeroes all buffers, restores the half frame of latency and sets the formant factor
        back to 1. */
    void reset();
    void setFormantFactor (float q) { formantFactor = q; }
    float getFormantFactor() const { return formantFactor; }
    /** Clamped to [16, N/4]. */
    void setEnvelopeOrder (int order);
    int getEnvelopeOrder() const { return envelopeOrder; }
    int getHop() const { return hop; }
    int getFftSize() const { return n; }
    int getSplitBin() const { return splitBin; }
    /** The split bin the last frame of channel c used. */
    float getChannelSplitBin (int c) const { return channelSplitBins[c]; }

private:
    CFFTSplit (int sampleRate, int numChannels, int fftSize, int bufferLength, float splitFrequency);
    void processFrame (int c);
    void scaleBin (float* spectrum, int k, float g) const;

    int sampleRate;
    float splitFrequency;
    float formantFactor = 1.0f;
    float channelSplitBins[maxChannels] = {};
    int channels;
    int inputFill;
    int outputFill = 0;
    int bufferLength;
    int n, hop;
    int splitBin;
    int lowBinCount = 4;
    int envelopeOrder = 0;
    Vector<float>* inputs = nullptr;
    Vector<float>* low = nullptr;
    Vector<float>* high = nullptr;
    Vector<float> work, spectrum, magnitude, envelope, window;
    CtvnfFFT_If* fft = nullptr;
    CSpectralEnvelope* envelopeEstimator = nullptr;
};
