/*
 * Fits a smooth curve over the peaks of a magnitude spectrum. setMaxFrequency derives its lifter
 * table from the configured size and rate, so it has to be called again after each configure.
 * estimate then alternates between cepstral smoothing and raising the log spectrum x, and uses y
 * both as the curve and as conversion scratch.
 */
#include "dsp/intonix/IntonixSpectralEnvelope.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/intonix/IntonixSpectralFrame.h"

#include <algorithm>
#include <cmath>
#include <new>

SpectralEnvelopeEstimation::~SpectralEnvelopeEstimation()
{
    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
}

void SpectralEnvelopeEstimation::configure (int fftSize, float rate)
{
    tvnfInit (-1);
    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
    if (tvnfFFTCreate (&fft, fftSize, 1, tvnfWindowRectangular) != 0 || fft == nullptr)
        throw std::bad_alloc();
    size = fftSize;
    sampleRate = rate;
    const int bins = fftSize / 2 + 1;
    x.resize (fftSize);
    y.resize (fftSize);
    scratch.resize (fftSize);
    cepstrum.resize (bins);
    lifter.resize (bins);
    work.resize (bins);
}

void SpectralEnvelopeEstimation::setMaxFrequency (float hz)
{
    const int bins = size / 2 + 1;
    // At 44100 Hz a maximum of 350 Hz gives order 126. Order 0 leaves the lifter all zero, which
    // makes estimate return a flat envelope of 1.
    order = hz > 0.0f ? std::min (static_cast<int> (sampleRate / hz), size / 2) : 0;
    if (order < 1)
        order = 0;
    lifter.setZero();
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < order && i < bins; ++i)
    {
        const double c = std::cos (pi * i / (2.0 * order - 1.0));
        lifter.getReal()[i] = static_cast<float> (c * c);
    }
}

void SpectralEnvelopeEstimation::estimate (const float* magnitude, float* envelope)
{
    const int N = size;
    const int half = N / 2;
    const int bins = half + 1;
    // The floor keeps the logarithm of a silent bin finite. Bin N/2 of the input is not read; it
    // takes its neighbour's value below.
    for (int i = 0; i < half; ++i)
        x[i] = std::log (std::max (magnitude[i], 1e-24f));
    for (int k = 1; k < half; ++k)
        x[N - k] = x[k];
    x[half] = x[half - 1];

    cepstrum.setZero();
    const float* l = lifter.getReal();
    for (int pass = 0; pass < maxIterations; ++pass)
    {
        fft->forward (scratch.data(), x.data());
        intonixUnpackSpectrum (work, scratch.data(), y.data(), N);
        float* vr = cepstrum.getReal();
        float* vi = cepstrum.getImag();
        const float* qr = work.getReal();
        const float* qi = work.getImag();
        for (int k = 0; k < bins; ++k)
        {
            // Where the lifter is 1 the new coefficient replaces the old one; where it is 0 the
            // coefficient stays 0.
            vr[k] += l[k] * (qr[k] - vr[k]);
            vi[k] += l[k] * (qi[k] - vi[k]);
        }
        intonixPackSpectrum (scratch.data(), cepstrum, y.data(), N);
        fft->inverse (y.data(), scratch.data());
        const float scale = 1.0f / static_cast<float> (N);
        float gap = -1.0e30f;
        for (int i = 0; i < N; ++i)
        {
            y[i] *= scale;
            gap = std::max (gap, x[i] - y[i]);
            // Filling the valleys up to the curve makes the next pass rise towards the peaks.
            x[i] = std::max (x[i], y[i]);
        }
        if (gap <= threshold)
            break;
    }
    for (int i = 0; i < bins; ++i)
        envelope[i] = std::exp (y[i]);
}
