#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/basics/tvnfMemory.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <memory>
#include <new>

class CtvnfFFT_If;

/** What tells the two generations of the spectral envelope apart. */
struct CSpectralEnvelopeSettings
{
    bool lifterSquaredInDouble; // the lifter's cos² is squared before rounding to float
};

/** Iterative cepstral true-envelope estimator: the log magnitude spectrum is smoothed by a
    low-quefrency lifter, and the target is raised to the smoothed curve until the curve rides
    on the spectral peaks (deviation at most 1.0 in natural-log units). Shared by both
    generations (CSpectralEnvelope, CSpectralEnvelopeV3); the band splitters hold one
    directly.

    Lifecycle: create allocates; setOrder and compute never allocate. One thread at a time.
*/
class CSpectralEnvelopeCore : public CtvnfHeapObject
{
public:
    /** Makes an Envelope: this class itself (args: the settings) or a generation's class (no
        args). 0, 5000003 (FFT size not a power of two >= 8) or 1000001. */
    template <class Envelope, class... Args>
    static int create (Envelope*& out, int fftSize, const Args&... args)
    {
        out = nullptr;
        if (fftSize < 8 || (fftSize & (fftSize - 1)) != 0)
            return tvnfErrArgument;
        tvnfInit (-1);
        try
        {
            std::unique_ptr<Envelope> e (new Envelope (fftSize, args...));
            if (! e->createTransform())
                return tvnfErrMemory;
            out = e.release();
        }
        catch (const std::bad_alloc&)
        {
            return tvnfErrMemory;
        }
        return tvnfOk;
    }

    /** 5000003 for null; otherwise deletes and clears p. */
    template <class Envelope>
    static int destroy (Envelope*& p)
    {
        if (p == nullptr)
            return tvnfErrArgument;
        delete p;
        p = nullptr;
        return tvnfOk;
    }

    ~CSpectralEnvelopeCore();
    CSpectralEnvelopeCore (const CSpectralEnvelopeCore&) = delete;
    CSpectralEnvelopeCore& operator= (const CSpectralEnvelopeCore&) = delete;

    /** Lifter length (cepstral coefficients kept), limited to 0..N/2. */
    void setOrder (int length);
    int getOrder() const { return lifterLength; }
    /** magnitudes and envelope: N/2 bins each. */
    void compute (const float* magnitudes, float* envelope);

protected:
    CSpectralEnvelopeCore (int fftSize, const CSpectralEnvelopeSettings& settings);

private:
    bool createTransform();

    const CSpectralEnvelopeSettings generation;
    int n;
    float threshold = 1.0f;
    int lifterLength = 0;
    Vector<float> target, cepstrum, accumulated, lifter, smooth;
    CtvnfFFT_If* fft = nullptr;
};
