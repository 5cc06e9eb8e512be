#pragma once

#include "dsp/psola/CSpectralEnvelopeCore.h"

/** The spectral envelope of the second-generation band splitter (see CSpectralEnvelopeCore);
    its lifter weights are squared in single precision.

    Lifecycle: CreateInstance allocates; compute never allocates. One thread at a time.
*/
class CSpectralEnvelopeV3 : public CSpectralEnvelopeCore
{
public:
    static constexpr CSpectralEnvelopeSettings generationSettings { .lifterSquaredInDouble = false };

    static int CreateInstance (CSpectralEnvelopeV3*& out, int fftSize) { return create (out, fftSize); }
    static int DestroyInstance (CSpectralEnvelopeV3*& p) { return destroy (p); }

private:
    friend class CSpectralEnvelopeCore;
    explicit CSpectralEnvelopeV3 (int fftSize) : CSpectralEnvelopeCore (fftSize, generationSettings) {}
};
