/*
 * Estimates a smooth envelope that rides on the peaks of a magnitude spectrum. setOrder prepares
 * the lifter weights; compute takes logs, then repeatedly transforms, lifters and transforms back,
 * raising the target to the curve each round. The work vectors are shared between calls, and
 * createTransform must succeed before compute uses fft.
 */
#include "dsp/psola/CSpectralEnvelopeCore.h"

#include "dsp/basics/CtvnfFFT_If.h"

#include <algorithm>
#include <cmath>

CSpectralEnvelopeCore::CSpectralEnvelopeCore (int fftSize, const CSpectralEnvelopeSettings& settings)
    : generation (settings), n (fftSize)
{
    target.resize (n);
    cepstrum.resize (n);
    accumulated.resize (n);
    lifter.resize (n);
    smooth.resize (n);
    // Must follow the resizing, because it writes into lifter.
    setOrder (n / 4);
}

bool CSpectralEnvelopeCore::createTransform()
{
    return tvnfFFTCreate (&fft, n, 1, tvnfWindowRectangular) == tvnfOk;
}

CSpectralEnvelopeCore::~CSpectralEnvelopeCore()
{
    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
}

void CSpectralEnvelopeCore::setOrder (int length)
{
    lifterLength = std::max (0, std::min (length, n / 2));
    lifter.setZero();
    const int h = n / 2;
    // Weights per cepstral slot in the native spectrum layout; the Nyquist slot stays 0.
    for (int i = 0; i < lifterLength; ++i)
    {
        // The weights fall from 1 towards 0: a length of 4 gives about 1, 0.81, 0.39 and 0.05.
        const double c = std::cos (M_PI * i / (2.0 * lifterLength - 1.0));
        const float weight = generation.lifterSquaredInDouble ? static_cast<float> (c * c)
                                                              : static_cast<float> (c) * static_cast<float> (c);
        lifter[tvnfRealIndex (i, h)] = weight;
        if (i > 0)
            lifter[tvnfImagIndex (i, h)] = weight;
    }
}

void CSpectralEnvelopeCore::compute (const float* magnitudes, float* envelope)
{
    const int h = n / 2;
    float* t = target.data();
    for (int k = 0; k < h; ++k)
        t[k] = std::log (std::max (magnitudes[k], 1e-24f));
    // The input has no bin for n/2, so its neighbour stands in. The mirroring below then makes the
    // log spectrum even.
    t[h] = t[h - 1];
    for (int k = 1; k < h; ++k)
        t[n - k] = t[k];
    accumulated.setZero();
    float deviation = 1e24f;
    // The iteration converges within a few dozen rounds; the bound keeps a pathological
    // spectrum from holding the audio thread.
    for (int round = 0; deviation > threshold && round < 64; ++round)
    {
        fft->forward (cepstrum.data(), t);
        float* x = cepstrum.data();
        const float* a = accumulated.data();
        const float* l = lifter.data();
        // Moves each slot from its accumulated value towards the new one by its weight. Slots of
        // weight 0 stay at 0, as accumulated starts cleared.
        for (int i = 0; i < n; ++i)
            x[i] = (x[i] - a[i]) * l[i] + a[i];
        accumulated.copyFrom (cepstrum);
        fft->inverse (smooth.data(), cepstrum.data());
        tvnfMulConst (smooth.data(), n, 1.0f / static_cast<float> (n));
        deviation = 0.0f;
        for (int k = 0; k < n; ++k)
        {
            // The target only rises. A target of 2.0 over a curve of 0.5 leaves a deviation of
            // 1.5, above the threshold of 1.0, so another round follows.
            t[k] = std::max (t[k], smooth[k]);
            deviation = std::max (deviation, t[k] - smooth[k]);
        }
    }
    for (int k = 0; k < h; ++k)
        envelope[k] = std::exp (smooth[k]);
}
