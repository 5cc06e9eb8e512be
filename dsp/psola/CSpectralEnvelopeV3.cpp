/*
 * Computes the same kind of peak-riding envelope as CSpectralEnvelopeCore, but with its own
 * factory, lifter and loop. CreateInstance builds the object and its transform together, so
 * compute can rely on fft. setOrder fills the weights that compute applies in each round, and
 * calls to compute share the work vectors. A change to the method in one class does not reach the
 * other.
 */
#include "dsp/psola/CSpectralEnvelopeV3.h"

#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

int CSpectralEnvelopeV3::CreateInstance (CSpectralEnvelopeV3*& out, int fftSize)
{
    out = nullptr;
    // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8 and
    // is refused.
    if (fftSize < 8 || (fftSize & (fftSize - 1)) != 0)
        return tvnfErrArgument;
    tvnfInit (-1);
    try
    {
        // The unique_ptr deletes the object if creating the transform fails; release hands it to
        // the caller only at the end.
        std::unique_ptr<CSpectralEnvelopeV3> e (new CSpectralEnvelopeV3 (fftSize));
        if (tvnfFFTCreate (&e->fft, fftSize, 1, tvnfWindowRectangular) != tvnfOk)
            return tvnfErrMemory;
        out = e.release();
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    return tvnfOk;
}

int CSpectralEnvelopeV3::DestroyInstance (CSpectralEnvelopeV3*& p)
{
    if (p == nullptr)
        return tvnfErrArgument;
    delete p;
    // Clears the caller's own pointer, so a second call returns tvnfErrArgument.
    p = nullptr;
    return tvnfOk;
}

CSpectralEnvelopeV3::CSpectralEnvelopeV3 (int fftSize) : n (fftSize)
{
    target.resize (n);
    cepstrum.resize (n);
    accumulated.resize (n);
    lifter.resize (n);
    smooth.resize (n);
    setOrder (n / 4);
}

CSpectralEnvelopeV3::~CSpectralEnvelopeV3()
{
    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
}

void CSpectralEnvelopeV3::setOrder (int length)
{
    // The limit of n / 2 keeps each index i below h, the number of bins that the layout addresses.
    lifterLength = std::max (0, std::min (length, n / 2));
    lifter.setZero();
    const int h = n / 2;
    // Per-bin weights; bin 0's second slot (the Nyquist term) is the highest quefrency: 0.
    for (int i = 0; i < lifterLength; ++i)
    {
        const float c = static_cast<float> (std::cos (M_PI * i / (2.0 * lifterLength - 1.0)));
        lifter[tvnfRealIndex (i, h)] = c * c;
        if (i > 0)
            lifter[tvnfImagIndex (i, h)] = c * c;
    }
}

void CSpectralEnvelopeV3::compute (const float* magnitudes, float* envelope)
{
    const int h = n / 2;
    float* t = target.data();
    // The floor keeps the logarithm finite for silent bins.
    for (int k = 0; k < h; ++k)
        t[k] = std::log (std::max (magnitudes[k], 1e-24f));
    t[h] = t[h - 1];
    for (int k = 1; k < h; ++k)
        t[n - k] = t[k];
    accumulated.setZero();
    // Starts high so that at least one round runs and smooth is filled before it is read below.
    float deviation = 1e24f;
    for (int iteration = 0; deviation > threshold && iteration < 64; ++iteration)
    {
        fft->forward (cepstrum.data(), t);
        float* x = cepstrum.data();
        const float* a = accumulated.data();
        const float* l = lifter.data();
        // With weight 0.5 and a steady new value of 4, a slot goes 0, 2, 3, 3.5, so further rounds
        // reduce the effect of the taper.
        for (int i = 0; i < n; ++i)
            x[i] = (x[i] - a[i]) * l[i] + a[i];
        accumulated.copyFrom (cepstrum);
        fft->inverse (smooth.data(), cepstrum.data());
        tvnfMulConst (smooth.data(), n, 1.0f / static_cast<float> (n));
        deviation = 0.0f;
        for (int k = 0; k < n; ++k)
        {
            t[k] = std::max (t[k], smooth[k]);
            deviation = std::max (deviation, t[k] - smooth[k]);
        }
    }
    // The result comes from the smoothed curve, not the raised target, and is the last one reached
    // if the 64 rounds run out.
    for (int k = 0; k < h; ++k)
        envelope[k] = std::exp (smooth[k]);
}
