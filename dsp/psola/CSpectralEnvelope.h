#pragma once

#include "dsp/psola/CSpectralEnvelopeCore.h"

/** The spectral envelope of the first-generation band splitter (see CSpectralEnvelopeCore);
    its lifter weights are squared in double precision.

    Lifecycle: CreateInstance allocates; setOrder and compute never allocate. One thread at a
    time.
*/
class CSpectralEnvelope : public CSpectralEnvelopeCore
{
public:
    static constexpr CSpectralEnvelopeSettings generationSettings { .lifterSquaredInDouble = true };

    /** 0, 5000003 (FFT size not a power of two >= 8) or 1000001. */
    static int CreateInstance (CSpectralEnvelope*& out, int fftSize) { return create (out, fftSize); }
    /** 5000003 for null; otherwise deletes and clears p. */
    static int DestroyInstance (CSpectralEnvelope*& p) { return destroy (p); }

private:
    friend class CSpectralEnvelopeCore;
    explicit CSpectralEnvelope (int fftSize) : CSpectralEnvelopeCore (fftSize, generationSettings) {}
};
