#include "dsp/psola/CFFTSplitCore.h"

#include "dsp/basics/CtvnfFFT_If.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CFFTSplitCore::CFFTSplitCore (const CFFTSplitSettings& settings, int rate, int numChannels, int fftSize, int length,
                              float split)
    : generation (settings), sampleRate (rate), splitFrequency (split), channels (numChannels), inputFill (fftSize / 2),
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
    channelSplitBins.resize (channels);
    highGain.resize (n / 2);
    const double scale = std::sqrt (1.0 / n);
    for (int i = 0; i < n; ++i)
        window[i] = static_cast<float> (std::sin (M_PI * i / n) * scale);
}

CFFTSplitCore::~CFFTSplitCore()
{
    delete[] inputs;
    delete[] full;
    delete[] high;
    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
    if (envelopeEstimator != nullptr)
        CSpectralEnvelopeCore::destroy (envelopeEstimator);
}

bool CFFTSplitCore::prepare()
{
    if (tvnfFFTCreate (&fft, n, 1, tvnfWindowRectangular) != tvnfOk
        || CSpectralEnvelopeCore::create (envelopeEstimator, n, generation.envelope) != tvnfOk)
        return false;
    if (generation.orderScalesWithRate)
        setEnvelopeOrder (128);
    else
        applyEnvelopeOrder (std::min (n / 4, 128));
    reset();
    return true;
}

void CFFTSplitCore::setSplitFrequency (float hz)
{
    splitFrequency = hz;
    splitBin = static_cast<int> (std::floor (n * hz / static_cast<float> (sampleRate)));
}

void CFFTSplitCore::setEnvelopeOrder (int order)
{
    if (generation.orderScalesWithRate)
        applyEnvelopeOrder (std::max (1, std::min (n / 4, static_cast<int> (std::max (16, order) * sampleRate / 44100.0f))));
    else
        applyEnvelopeOrder (std::clamp (order, 16, std::max (16, n / 4)));
}

void CFFTSplitCore::applyEnvelopeOrder (int order)
{
    envelopeOrder = order;
    envelopeEstimator->setOrder (envelopeOrder);
    lowBinCount = n / envelopeOrder;
}

void CFFTSplitCore::reset()
{
    inputFill = hop;
    outputFill = 0;
    formantFactor = 1.0f;
    for (int c = 0; c < channels; ++c)
    {
        channelSplitBins[c] = static_cast<float> (splitBin);
        if (generation.resetClearsWholeBuffers)
        {
            inputs[c].setZero();
            full[c].setZero();
            high[c].setZero();
        }
        else
        {
            // Only the samples the next frame reads before it writes them.
            std::fill (inputs[c].data(), inputs[c].data() + hop, 0.0f);
            std::fill (full[c].data(), full[c].data() + n, 0.0f);
            std::fill (high[c].data(), high[c].data() + n, 0.0f);
        }
    }
}

void CFFTSplitCore::scaleBin (float* s, int k, float g) const
{
    const int h = n / 2;
    s[tvnfRealIndex (k, h)] *= g;
    if (k > 0)
        s[tvnfImagIndex (k, h)] *= g;
}

void CFFTSplitCore::followCentroid (int c)
{
    const float* mag = magnitude.data();
    double energy = 1e-24, weighted = 1e-24;
    for (int k = 0; k < n / 2; ++k)
    {
        const double power = static_cast<double> (mag[k]) * mag[k];
        energy += power;
        weighted += 2.0 * k * power;
    }
    // The split follows the spectral centroid down: a dull frame gives the vocoder less.
    if (splitBin > 0)
    {
        const double a = std::pow ((weighted / energy) / splitBin, 0.3);
        channelSplitBins[c] = static_cast<float> (std::min (std::max (std::ceil (a * splitBin), 0.0),
                                                            static_cast<double> (splitBin)));
    }
    else
    {
        channelSplitBins[c] = 0.0f;
    }
}

void CFFTSplitCore::computeHighGains (int k1, int m)
{
    const int h = n / 2;
    float* gain = highGain.data();
    const int k0 = std::clamp (k1 - m, 0, h);
    for (int k = 0; k < h; ++k)
        gain[k] = k < k0 ? 0.0f : k < k1 ? static_cast<float> (k - (k1 - m)) / static_cast<float> (m) : 1.0f;
    if (! generation.wholePartials || k1 <= 0)
        return;

    // The two bands are time-scaled by different means (phase vocoder, PSOLA), which render
    // a partial with unrelated phases: a partial shared by both across the ramp summed out of
    // phase, up to 14 dB low. So around the ramp every bin goes with the peak it belongs to
    // (regions split at the lowest bin between two peaks), and a region goes whole to the
    // band above the split when its peak lies in the upper half of the ramp or beyond, else
    // whole to the band below. Bins away from any peak keep the ramp.
    const float* s = spectrum.data();
    auto power = [s, h] (int k) {
        const float re = s[tvnfRealIndex (k, h)];
        const float im = k > 0 ? s[tvnfImagIndex (k, h)] : 0.0f;
        return re * re + im * im;
    };
    const int reach = 3; // bins either side: the window's main lobe
    const int lo = std::max (1, k0 - reach);
    const int hi = std::min (h - 2, k1 + reach);
    const float middle = k1 - 0.5f * m;
    int regionStart = lo;
    int peak = -1;
    auto assign = [&] (int from, int to) {
        if (peak < 0)
            return;
        // The peak's frequency between bins, from a parabola through its neighbours' magnitudes.
        const float a = std::sqrt (power (peak - 1)), b = std::sqrt (power (peak)), cc = std::sqrt (power (peak + 1));
        const float curve = a - 2.0f * b + cc;
        const float where = peak + (curve < 0.0f ? 0.5f * (a - cc) / curve : 0.0f);
        const float g = where >= middle ? 1.0f : 0.0f;
        for (int k = from; k < to; ++k)
            gain[k] = g;
    };
    for (int k = lo; k <= hi; ++k)
    {
        const float p = power (k);
        if (! (p >= power (k - 1) && p > power (k + 1) && p > 0.0f))
            continue;
        if (peak >= 0)
        {
            // The two regions meet at the lowest bin between the peaks.
            int valley = peak + 1;
            for (int j = peak + 1; j < k; ++j)
                if (power (j) < power (valley))
                    valley = j;
            assign (regionStart, valley);
            regionStart = valley;
        }
        peak = k;
    }
    assign (regionStart, hi + 1);
}

void CFFTSplitCore::processFrame (int c)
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
    if (generation.adaptiveSplit || formantFactor != 1.0f)
        tvnfMagnitude (magnitude.data(), s, h);
    if (generation.adaptiveSplit)
        followCentroid (c);

    if (formantFactor != 1.0f)
    {
        envelopeEstimator->compute (magnitude.data(), envelope.data());
        const float* env = envelope.data();
        for (int k = 0; k < h; ++k)
        {
            float g = 1.0f;
            if (k >= lowBinCount || generation.warpLowBinsByRatio)
            {
                const int src = k < lowBinCount ? k : static_cast<int> (std::floor (k * formantFactor + 0.5f));
                g = src < h ? env[src] / std::max (env[k], 1e-30f) : 0.0f;
            }
            scaleBin (s, k, g);
        }
        // The Nyquist term lies beyond the last envelope bin.
        if (generation.zeroNyquistWhenWarping)
            s[tvnfImagIndex (0, h)] = 0.0f;
        fft->inverse (w, s);
        for (int i = 0; i < n; ++i)
            acc1[i] += w[i] * window[i];
    }
    else if (generation.copyHopWhenUnwarped)
    {
        std::memcpy (acc1, x, sizeof (float) * static_cast<std::size_t> (hop));
    }
    else
    {
        // The frame itself, scaled like an inverse transform's output (N·x).
        const float scale = static_cast<float> (n);
        for (int i = 0; i < n; ++i)
            acc1[i] += x[i] * window[i] * scale * window[i];
    }

    // The band above the split: a linear ramp over the M bins below the split bin.
    const int k1 = generation.adaptiveSplit ? static_cast<int> (channelSplitBins[c]) : splitBin;
    const int m = n >= 1024 ? 8 : std::max (1, n / 128);
    computeHighGains (k1, m);
    const float* gain = highGain.data();
    for (int k = 0; k < std::min (k1, h); ++k)
        scaleBin (s, k, gain[k]);
    fft->inverse (w, s);
    for (int i = 0; i < n; ++i)
    {
        const float v = generation.zeroTinyHighBand && std::fabs (w[i]) < 1e-12f ? 0.0f : w[i];
        acc2[i] += v * window[i];
    }
    if (generation.subtractHighBand)
        for (int i = 0; i < hop; ++i)
            acc1[i] -= acc2[i];
}

int CFFTSplitCore::process (float** in, float** out1, float** out2, int numFrames, float offset)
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
        // The zeros behind the fill are processed as input.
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
