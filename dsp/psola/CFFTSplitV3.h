#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/basics/tvnfMemory.h"

class CtvnfFFT_If;
class CSpectralEnvelopeV3;

/** Short-time Fourier band splitter (second generation): per channel, out1 carries the full
    band and out2 the band above the split frequency (a linear ramp over the bins just below
    it). With a formant factor q != 1 the spectral envelope is warped (bin k takes the
    envelope of bin round(k·q)) in both outputs. Frames of N with hop N/2 and a sine window
    (squared, it sums to one); latency N/2.

    Lifecycle: CreateInstance sizes everything for bufferLength frames per call; process,
    reset and the setters never allocate. One thread at a time.
*/
class CFFTSplitV3 : public CtvnfHeapObject
{
public:
    /** Returns 0, 5000004 (rate below 8000 Hz), 5000005 (no channels), 5000003 (FFT size not
        a power of two >= 16) or 1000001. bufferLength 0 selects 32·fftSize. */
    static int CreateInstance (CFFTSplitV3*& out, int sampleRate, int numChannels, int fftSize, int bufferLength,
                               float splitFrequency);
    static int DestroyInstance (CFFTSplitV3*& p);
    ~CFFTSplitV3();

    /** Appends numFrames per channel (in null: one hop of silence) plus offset, writes every
        completed hop to out1/out2 and returns the frames written (a multiple of the hop).
        Input beyond the buffer length is not taken. */
    int process (float** in, float** out1, float** out2, int numFrames, float offset);
    void setSplitFrequency (float hz);
    void reset();
    void setFormantFactor (float q) { formantFactor = q; }
    float getFormantFactor() const { return formantFactor; }
    void setEnvelopeOrder (int order);
    int getEnvelopeOrder() const { return envelopeOrder; }
    int getHop() const { return hop; }
    int getFftSize() const { return n; }
    int getSplitBin() const { return splitBin; }

private:
    CFFTSplitV3 (int sampleRate, int numChannels, int fftSize, int bufferLength, float splitFrequency);
    void processFrame (int c);
    void scaleBin (float* spectrum, int k, float g) const;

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
    Vector<float>* full = nullptr;
    Vector<float>* high = nullptr;
    Vector<float> work, spectrum, magnitude, envelope, window;
    CtvnfFFT_If* fft = nullptr;
    CSpectralEnvelopeV3* envelopeEstimator = nullptr;
};
