/*
 * Binds an owned window buffer and a real FFT engine into one FFT object whose spectra are
 * interleaved. init builds both, forward runs the prepare step and then the engine, and inverse
 * uses the engine alone, cutting its output to inputLength samples.
 */
#include "dsp/basics/CtvnfFFTGen.h"

#include "dsp/basics/tvnfFFTFactory.h"
#include "dsp/basics/tvnfFFTPrepare.h"
#include "dsp/basics/tvnfRoutines.h"

CtvnfFFTGen::CtvnfFFTGen (int fftSize, int length, int type)
    : size (fftSize), inputLength (length), windowType (type)
{
}

CtvnfFFTGen::~CtvnfFFTGen()
{
    destroySetup();
    // The pointer is still null when init never ran, so there may be nothing to free.
    if (window != nullptr)
        tvnfFree (window);
}

void CtvnfFFTGen::init()
{
    window = static_cast<float*> (tvnfMalloc (sizeof (float) * static_cast<std::size_t> (inputLength), 8));
    tvnfWindowFill (this, windowType);
    engine.init (size);
    createSetup();
}

int CtvnfFFTGen::createSetup()
{
    // Nothing to build here: the twiddle tables belong to the engine, whose init has already run.
    return 0;
}

void CtvnfFFTGen::destroySetup()
{
}

void CtvnfFFTGen::forward (float* dst, const float* src)
{
    engine.forwardInterleaved (dst, tvnfFFTPrepareInput (dst, src, inputLength, size, window, windowType));
}

void CtvnfFFTGen::inverse (float* dst, const float* src)
{
    engine.inverseInterleaved (dst, src, inputLength);
}

int tvnfFFTCreateGeneric (CtvnfFFT_If** out, int inputLength, int oversampling, int windowType)
{
    return tvnf::fftfactory::create<CtvnfFFTGen> (out, inputLength, oversampling, windowType);
}

int tvnfFFTDestroyGeneric (CtvnfFFT_If** p)
{
    return tvnf::fftfactory::destroy<CtvnfFFTGen> (p);
}
