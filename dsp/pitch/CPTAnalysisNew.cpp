/*
 * Estimates the pitch, voicing and level of one audio frame at a time from its spectrum. analyse
 * measures the level, takes a windowed, zero-padded FFT, mixes the magnitudes with their
 * autocorrelation across frequency, then picks one candidate bin by harmonic product and another
 * by subharmonic summation. Recent frequencies decide whether the second replaces the first;
 * spread and harmonicity decide voicing, and refine turns the bin into a frequency. Work buffers
 * are reused between steps, so their order matters, and the result passed in must already hold a
 * frequency, because analyse reads it for its history.
 */
#include "dsp/pitch/CPTAnalysisNew.h"

#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

int CPTAnalysisNew::CreateInstance (CPTAnalysisNew*& out, int workingRate, int fftSize, int frameLength)
{
    out = nullptr;
    if (workingRate <= 0 || fftSize < 64 || frameLength < 2 || frameLength > fftSize)
        return tvnfErrArgument;
    // Declared outside the try block so the handler can free it; if the constructor throws, p is
    // still null and delete does nothing.
    CPTAnalysisNew* p = nullptr;
    try
    {
        p = new CPTAnalysisNew (workingRate, fftSize, frameLength);
        if (tvnfFFTCreate (&p->fft1, fftSize, 1, tvnfWindowRectangular) != tvnfOk
            || tvnfFFTCreate (&p->fft2, fftSize, 1, tvnfWindowRectangular) != tvnfOk)
        {
            delete p;
            return tvnfErrMemory;
        }
    }
    catch (const std::bad_alloc&)
    {
        delete p;
        return tvnfErrMemory;
    }
    out = p;
    return tvnfOk;
}

int CPTAnalysisNew::DestroyInstance (CPTAnalysisNew*& p)
{
    if (p == nullptr)
        return tvnfErrArgument;
    delete p;
    p = nullptr;
    return tvnfOk;
}

// The two bin limits are stated for 8192 points and scale with the FFT size: 4096 points give 22
// and 14. The window divides by frameLength - 1, hence the minimum length of 2 in CreateInstance.
CPTAnalysisNew::CPTAnalysisNew (int workingRate, int fftSize, int length)
    : rate (workingRate), n (fftSize), frameLength (length),
      minOctaveBin (44 * fftSize / 8192), firstSumBin (28 * fftSize / 8192)
{
    window.resize (frameLength);
    for (int i = 0; i < frameLength; ++i)
        window[i] = static_cast<float> ((1.0 - std::cos (2.0 * M_PI * i / (frameLength - 1))) * 0.5);
    magnitude.resize (n);
    product.resize (n / 2);
    work.resize (n);
    combined.resize (n);
    spectrum.resize (n);
}

CPTAnalysisNew::~CPTAnalysisNew()
{
    if (fft1 != nullptr)
        tvnfFFTDestroy (&fft1);
    if (fft2 != nullptr)
        tvnfFFTDestroy (&fft2);
}

void CPTAnalysisNew::reset()
{
    magnitude.setZero();
    product.setZero();
    work.setZero();
    combined.setZero();
    spectrum.setZero();
    mainBin = subBin = 0;
    harmonicity = spread = 0.0f;
    rms = previousRms = rmsChange = 0.0f;
    std::fill (std::begin (history), std::end (history), 0.0f);
    previousOutput = 0.0f;
    octaveCorrected = false;
}

void CPTAnalysisNew::computeSpectrum (float* frame)
{
    const int h = n / 2;
    tvnfMul (frame, window.data(), frameLength);
    float* buf = work.data();
    std::copy (frame, frame + frameLength, buf);
    std::fill (buf + frameLength, buf + n, 0.0f);
    fft1->forward (spectrum.data(), buf);
    tvnfMagnitude (magnitude.data(), spectrum.data(), h);
}

// Low-frequency cleaning, then the autocorrelation of the spectrum across frequency
// (through the power spectrum of the spectrum), normalised and mixed with the spectrum.
void CPTAnalysisNew::combineWithAutocorrelation()
{
    const int h = n / 2;
    float* m = magnitude.data();
    float* w = work.data();
    float* g = combined.data();
    std::fill (w, w + n, 0.0f);
    const int evenN = n & ~1;
    // At 44100 Hz and 8192 points, 25 Hz falls on bin 4, raised to 6, and 200 Hz on bin 37. The
    // minimum of 6 keeps k - 4 inside the array in the peak loop.
    const int lowCount = std::max (6, static_cast<int> (25.0 * evenN / rate));
    const int peakEnd = static_cast<int> (200.0 * evenN / rate);
    for (int k = 0; k < lowCount; ++k)
        w[k] = 1e-25f;
    for (int k = lowCount; k < peakEnd; ++k)
        if (m[k] > m[k - 1] && m[k] >= m[k + 1])
            for (int j = k - 4; j <= k + 4; ++j)
                w[j] = m[j];
    for (int k = peakEnd - 4; k < h; ++k)
        w[k] = m[k];

    // Autocorrelation of W (upper half zero) via its power spectrum.
    fft2->forward (spectrum.data(), w);
    // product is scratch here until analyse fills it with the harmonic product. re and im may
    // overwrite w because its transform is already in spectrum.
    tvnfMagnitude (product.data(), spectrum.data(), h);
    float* re = w;          // h + 1 values
    float* im = w + h + 1;  // h - 1 zeros
    for (int k = 0; k < h; ++k)
        re[k] = product[k] * product[k];
    re[h] = 0.0f;
    std::fill (im, im + (h - 1), 0.0f);
    tvnfSpectrumPack (spectrum.data(), re, im, n);
    fft2->inverse (g, spectrum.data());

    // Both maxima skip bin 0 so that DC and the zero-shift peak of the autocorrelation do not set
    // the scale; the 1e-25 floor avoids dividing by zero on silence.
    float mM = *std::max_element (m + 1, m + h);
    mM = std::max (mM, 1e-25f);
    for (int k = 0; k < h; ++k)
        m[k] /= mM;
    float mA = *std::max_element (g + 1, g + h);
    mA = std::max (mA, 1e-25f);
    for (int k = 0; k < h; ++k)
        g[k] = g[k] / mA + 0.25f * m[k];
    std::fill (g + h, g + n, 0.0f);

    // The first local minimum marks the end of the lobe around zero shift. Bins below it are
    // cleared, since that lobe could otherwise win the peak search.
    int t = 0;
    for (int k = 1; k < n / 8; ++k)
        if (g[k] < g[k + 1] && g[k] < g[k - 1])
        {
            t = k;
            break;
        }
    const int lowLimit = std::max (static_cast<int> (25.0 * n / rate), t);
    std::fill (g, g + lowLimit, 0.0f);
}

// Fits a parabola through the magnitudes at g - 1, g and g + 1, placed at x = 0, 30 and 60, and
// walks it in steps of 1/30 bin to the first x not followed by a rise. Magnitudes 1, 2, 1 stop at
// x = 30, which is bin g itself.
float CPTAnalysisNew::refine (int g) const
{
    const int h = n / 2;
    if (g < 1)
        return 0.0f;
    if (g >= h - 1)
        return binToHz (g);
    const double y0 = magnitude[g - 1], y1 = magnitude[g], y2 = magnitude[g + 1];
    const double d = (y1 - y0) / 30.0;
    const double c = (y2 - y0 - 60.0 * d) / 1800.0;
    auto q = [&] (int x) { return y0 + d * x + c * x * (x - 30); };
    int best = 0;
    for (int x = 0; x <= 60; ++x)
        if (q (x) >= q (x + 1))
        {
            best = x;
            break;
        }
    return binToHz (g - 1 + best / 30.0);
}

float CPTAnalysisNew::measureSpread (int f) const
{
    const int h = n / 2;
    const float* pr = product.data();
    const float limit = 0.25f * pr[f];
    int lo = 0;
    for (int i = f; i >= 1; --i)
        if (pr[i] < limit)
        {
            lo = i;
            break;
        }
    int hi = h;
    for (int i = f; i < h; ++i)
        if (pr[i] < limit)
        {
            hi = i;
            break;
        }
    const int b25 = static_cast<int> (25.0 * n / rate);
    // At 44100 Hz and 8192 points, a peak at bin 80 with limits 77 and 84 scores 7 / 10 = 0.7.
    float s = static_cast<float> (hi - lo) / static_cast<float> (std::max (f / 8, b25));
    const int a = std::max (1, f - b25), b = std::min (h, f + b25);
    double u = 0.0;
    if (pr[f] > 0.0f && b > a)
    {
        double logSum = 0.0;
        for (int j = a; j < b; ++j)
            logSum += std::log (std::max (static_cast<double> (pr[j]), 1e-300));
        const double logF = std::log (static_cast<double> (pr[f]));
        u = std::exp (logF - (logSum - logF) / (b - a));
    }
    // Adds nothing when the peak reaches twice the logarithmic average around it, and up to 2 when
    // it does not stand out.
    s += static_cast<float> (2.0 - std::min (2.0, u));
    return s;
}

float CPTAnalysisNew::measureHarmonicity (int f, float e, float s) const
{
    const int h = n / 2;
    const float pv = previousOutput;
    double v = 1.0;
    // A peak with spread above 1 is scored only if there is no previous frequency or it lies
    // within a factor of 0.75 of e; otherwise v stays 1, which is 0 dB.
    if (f >= 1 && (s <= 1.0f || pv <= 0.0f || (pv >= 0.75f * e && pv <= e / 0.75f)))
    {
        double a0 = 0.0;
        for (int k = f; k < h; ++k)
            a0 += magnitude[k];
        a0 /= (h - f);
        double hs = 0.0;
        int w = f;
        for (; w < n / 4; w += f)
            hs += magnitude[w];
        if (static_cast<double> (rms) * rms <= 1e-7)
            v = 1.0;
        else
        {
            // Scales the mean by the number of harmonics summed, so v compares averages. With n =
            // 8192 and f = 100 the loop ends at w = 2100, giving 20 terms.
            if (w != f)
                a0 *= (w / f - 1);
            v = hs / std::max (a0, 1e-30);
        }
    }
    return static_cast<float> (10.0 * std::log10 (std::max (v, 1e-30)));
}

void CPTAnalysisNew::analyse (float* frame, PitchTrackResult* result)
{
    const int h = n / 2;
    double sum = 0.0;
    for (int i = 0; i < frameLength; ++i)
        sum += frame[i] > 1e-24f ? static_cast<double> (frame[i]) * frame[i] : 1e-24;
    rms = static_cast<float> (std::sqrt (sum / frameLength));
    // Relative to the new level: a rise from 0.1 to 0.2 gives 0.5, a fall from 0.2 to 0.1 gives
    // -1.
    rmsChange = (rms - previousRms) / (1e-32f + rms);
    previousRms = rms;

    computeSpectrum (frame);
    combineWithAutocorrelation();
    const float* g = combined.data();

    // Harmonic product.
    for (int k = 0; k < h; ++k)
    {
        // The 0.15 offset keeps a missing harmonic from zeroing the product; past the spectrum's
        // end the same formula with g = 0 leaves 0.075 and 0.05.
        const float f2 = k < h / 2 ? (g[2 * k] + 0.15f) * 0.5f : 0.075f;
        const float f3 = k < h / 3 ? (g[3 * k] + 0.15f) / 3.0f : 0.05f;
        product[k] = 2.0f * g[k] * f2 * f3;
    }
    mainBin = static_cast<int> (std::max_element (product.begin(), product.begin() + h) - product.begin());

    // Subharmonic summation.
    float* w = work.data();
    std::fill (w, w + n, 0.0f);
    int nh = 9;
    const int sumEnd = static_cast<int> (static_cast<double> (n) * 4000.0 / rate);
    for (int l = firstSumBin; l < sumEnd; ++l)
    {
        // Keeps l * m below n; bins from h upwards were zeroed earlier and add nothing.
        nh = std::min (nh, (n - 1) / l);
        double acc = 0.0;
        for (int m = 1; m <= nh; ++m)
            acc += g[l * m] * 31.0 / (30.0 + m);
        // Energy at a half, two thirds or a third of the candidate suggests a lower fundamental,
        // so it counts against this bin.
        acc -= 0.25 * g[static_cast<int> (0.5 * l)] + 0.1 * g[static_cast<int> (0.6666 * l)]
               + 0.1 * g[static_cast<int> (0.3333 * l)];
        w[l] = static_cast<float> (acc / nh);
    }
    subBin = static_cast<int> (std::max_element (w, w + h) - w);

    // Octave check against the recent outputs.
    const float r = result->frequency;
    int f = mainBin;
    // Looks for an upward octave jump: with both past values at 200 Hz the limit is 360 Hz, so 400
    // Hz triggers it. A correction made in the last frame keeps the check active.
    if (previousOutput > 0.0f && history[1] > 0.0f
        && (binToHz (mainBin) > 0.9f * (history[1] + previousOutput) || octaveCorrected))
    {
        octaveCorrected = false;
        // For mainBin 100 this accepts subBin 35 to 65, provided it also exceeds minOctaveBin.
        if (subBin > minOctaveBin && std::abs (mainBin - 2 * subBin) <= 0.3f * mainBin)
        {
            f = subBin;
            octaveCorrected = true;
        }
    }
    else
    {
        octaveCorrected = false;
    }
    const float e = binToHz (f);

    spread = measureSpread (f);
    const float voicingDb = measureHarmonicity (f, e, spread);
    harmonicity = voicingDb;

    const bool unvoiced = (voicingDb < 3.5f && e < 160.0f) || (voicingDb < highVoicingThreshold && e >= 160.0f);
    if (unvoiced)
    {
        int at = f;
        // When the candidate strays over 20 percent from the incoming frequency, an older history
        // entry is used instead. While that entry is still zero, refine receives bin 0 and returns
        // 0.
        if (std::abs (r - e) > 0.2f * r)
            at = static_cast<int> (history[6] * n / rate + 0.5f);
        result->frequency = refine (at);
        result->voicing = 0.0f;
    }
    else
    {
        result->frequency = refine (f);
        result->voicing = voicingDb;
        // Runs from the top down so each entry is copied before it is overwritten. Only voiced
        // frames advance the history, whereas previousOutput follows every frame.
        for (int i = 10; i >= 2; --i)
            history[i] = history[i - 1];
        history[1] = history[0];
        history[0] = r;
    }
    previousOutput = r;
    result->spread = spread;
    result->rms = rms;
    result->rmsChange = rmsChange;
}
