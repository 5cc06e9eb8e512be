#include "dsp/psola/CFFTSplitV3.h"

#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CSpectralEnvelopeV3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

int CFFTSplitV3::CreateInstance (CFFTSplitV3*& out, int sampleRate, int numChannels, int fftSize, int bufferLength,
                                 float splitFrequency)
{
    out = nullptr;
    if (sampleRate < 8000)
        return tvnfErrSampleRate;
    if (numChannels <= 0)
        return tvnfErrChannels;
    if (fftSize < 16 || (fftSize & (fftSize - 1)) != 0 || bufferLength < 0)
        return tvnfErrArgument;
    tvnfInit (-1);
    try
    {
        std::unique_ptr<CFFTSplitV3> s (
            new CFFTSplitV3 (sampleRate, numChannels, fftSize, bufferLength > 0 ? bufferLength : 32 * fftSize, splitFrequency));
        if (tvnfFFTCreate (&s->fft, fftSize, 1, tvnfWindowRectangular) != tvnfOk
            || CSpectralEnvelopeV3::CreateInstance (s->envelopeEstimator, fftSize) != tvnfOk)
            return tvnfErrMemory;
        s->setEnvelopeOrder (128);
        s->reset();
        out = s.release();
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    return tvnfOk;
}

int CFFTSplitV3::DestroyInstance (CFFTSplitV3*& p)
{
    if (p == nullptr)
        return tvnfErrArgument;
    delete p;
    p = nullptr;
    return tvnfOk;
}

CFFTSplitV3::CFFTSplitV3 (int rate, int numChannels, int fftSize, int length, float split)
    : sampleRate (rate), splitFrequency (split), channels (numChannels), inputFill (fftSize / 2),
      bufferLength (std::max (length, 2 * fftSize)), n (fftSize), hop (fftSize / 2),
      splitBin (static_cast<int> (std::floor (fftSize * split / static_cast<float> (rate))))
{
    inputs = new Vector<float>[static_cast<std::size_t> (channels)];
    full = new Vector<float>[static_cast<std::size_t> (channels)];
    high = new Vector<float>[static_cast<std::size_t> (channels)];
    for (int c = 0; c < channels; ++c)
    {
        inputs[c].resize (bufferLength);
        full[c].resize (bufferLength);
        high[c].resize (bufferLength);
    }
    work.resize (n);
    spectrum.resize (n);
    magnitude.resize (2 * n);
    envelope.resize (n);
    window.resize (n);
    const double scale = std::sqrt (1.0 / n);
    for (int i = 0; i < n; ++i)
        window[i] = static_cast<float> (std::sin (M_PI * i / n) * scale);
}

CFFTSplitV3::~CFFTSplitV3()
{
    delete[] inputs;
    delete[] full;
    delete[] high;
    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
    if (envelopeEstimator != nullptr)
        CSpectralEnvelopeV3::DestroyInstance (envelopeEstimator);
}

void CFFTSplitV3::setSplitFrequency (float hz)
{
    splitFrequency = hz;
    splitBin = static_cast<int> (std::floor (n * hz / static_cast<float> (sampleRate)));
}

void CFFTSplitV3::setEnvelopeOrder (int order)
{
    envelopeOrder = std::min (n / 4, static_cast<int> (std::max (16, order) * sampleRate / 44100.0f));
    envelopeOrder = std::max (1, envelopeOrder);
    envelopeEstimator->setOrder (envelopeOrder);
    lowBinCount = n / envelopeOrder;
}

void CFFTSplitV3::reset()
{
    inputFill = hop;
    outputFill = 0;
    formantFactor = 1.0f;
    for (int c = 0; c < channels; ++c)
    {
        std::fill (inputs[c].data(), inputs[c].data() + hop, 0.0f);
        std::fill (full[c].data(), full[c].data() + n, 0.0f);
        std::fill (high[c].data(), high[c].data() + n, 0.0f);
    }
}

void CFFTSplitV3::scaleBin (float* s, int k, float g) const
{
    const int h = n / 2;
    s[tvnfRealIndex (k, h)] *= g;
    if (k > 0)
        s[tvnfImagIndex (k, h)] *= g;
}

void CFFTSplitV3::processFrame (int c)
{
    const int h = n / 2;
    float* x = inputs[c].data();
    float* w = work.data();
    float* s = spectrum.data();
    float* acc1 = full[c].data();
    float* acc2 = high[c].data();
    for (int i = 0; i < n; ++i)
        w[i] = x[i] * window[i];
    fft->forward (s, w);
    if (formantFactor != 1.0f)
    {
        tvnfMagnitude (magnitude.data(), s, h);
        envelopeEstimator->compute (magnitude.data(), envelope.data());
        const float* env = envelope.data();
        for (int k = 0; k < h; ++k)
        {
            float g;
            if (k < lowBinCount)
                g = 1.0f;
            else
            {
                const int src = static_cast<int> (std::floor (k * formantFactor + 0.5f));
                g = src < h ? env[src] / std::max (env[k], 1e-30f) : 0.0f;
            }
            scaleBin (s, k, g);
        }
        fft->inverse (w, s);
        for (int i = 0; i < n; ++i)
            acc1[i] += w[i] * window[i];
    }
    else
    {
        // The frame itself, scaled like an inverse transform's output (N·x).
        const float scale = static_cast<float> (n);
        for (int i = 0; i < n; ++i)
            acc1[i] += x[i] * window[i] * scale * window[i];
    }
    // The band above the split: a linear ramp over the M bins below the split bin.
    const int m = n >= 1024 ? 8 : std::max (1, n / 128);
    const int k0 = std::clamp (splitBin - m, 0, h);
    for (int k = 0; k < k0; ++k)
        scaleBin (s, k, 0.0f);
    for (int k = k0; k < std::min (splitBin, h); ++k)
        scaleBin (s, k, static_cast<float> (k - (splitBin - m)) / static_cast<float> (m));
    fft->inverse (w, s);
    for (int i = 0; i < n; ++i)
        acc2[i] += w[i] * window[i];
}

int CFFTSplitV3::process (float** in, float** out1, float** out2, int numFrames, float offset)
{
    if (in != nullptr)
    {
        numFrames = std::clamp (numFrames, 0, bufferLength - inputFill);
        for (int c = 0; c < channels; ++c)
        {
            float* x = inputs[c].data() + inputFill;
            for (int i = 0; i < numFrames; ++i)
                x[i] = in[c][i] + offset;
        }
        inputFill += numFrames;
    }
    else
    {
        const int add = std::min (hop, bufferLength - inputFill);
        for (int c = 0; c < channels; ++c)
            std::fill (inputs[c].data() + inputFill, inputs[c].data() + inputFill + add, 0.0f);
        inputFill += add;
    }
    int written = 0;
    while (inputFill >= n)
    {
        for (int c = 0; c < channels; ++c)
        {
            processFrame (c);
            float* x = inputs[c].data();
            std::memmove (x, x + hop, sizeof (float) * static_cast<std::size_t> (inputFill - hop));
            std::fill (x + inputFill - hop, x + inputFill, 0.0f);
            float* a1 = full[c].data();
            float* a2 = high[c].data();
            if (out1 != nullptr)
                std::memcpy (out1[c] + written, a1, sizeof (float) * static_cast<std::size_t> (hop));
            if (out2 != nullptr)
                std::memcpy (out2[c] + written, a2, sizeof (float) * static_cast<std::size_t> (hop));
            std::memmove (a1, a1 + hop, sizeof (float) * static_cast<std::size_t> (n - hop));
            std::fill (a1 + n - hop, a1 + n, 0.0f);
            std::memmove (a2, a2 + hop, sizeof (float) * static_cast<std::size_t> (n - hop));
            std::fill (a2 + n - hop, a2 + n, 0.0f);
        }
        inputFill -= hop;
        written += hop;
        outputFill += hop;
    }
    return written;
}
