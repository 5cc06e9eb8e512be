/*
 * Adapts the real FFT engine to the common FFT interface, with spectra in the split layout. The
 * forward path sends the input through the shared prepare step and hands the pointer it returns to
 * the engine; the inverse path goes straight to the engine and applies no window. Both need init
 * to have run first, since the constructor only records the sizes and the type.
 */
#include "dsp/basics/CtvnfFFTAltiVec.h"

#include "dsp/basics/tvnfFFTFactory.h"
#include "dsp/basics/tvnfFFTPrepare.h"
#include "dsp/basics/tvnfRoutines.h"

CtvnfFFTAltiVec::CtvnfFFTAltiVec (int fftSize, int length, int type)
    : size (fftSize), inputLength (length), windowType (type)
{
}

CtvnfFFTAltiVec::~CtvnfFFTAltiVec()
{
    destroySetup();
    if (window != nullptr)
        tvnfFree (window);
}

void CtvnfFFTAltiVec::init()
{
    // Allocated before the fill, which receives only the object and the type and so needs the
    // buffer already in place.
    window = static_cast<float*> (tvnfMalloc (sizeof (float) * static_cast<std::size_t> (inputLength), 16));
    tvnfWindowFill (this, windowType);
    engine.init (size);
    createSetup();
}

int CtvnfFFTAltiVec::createSetup()
{
    return 0;
}

void CtvnfFFTAltiVec::destroySetup()
{
}

void CtvnfFFTAltiVec::forward (float* dst, const float* src)
{
    engine.forwardSplit (dst, tvnfFFTPrepareInput (dst, src, inputLength, size, window, windowType));
}

void CtvnfFFTAltiVec::inverse (float* dst, const float* src)
{
    engine.inverseSplit (dst, src, inputLength);
}

int tvnfFFTCreateAccelerated (CtvnfFFT_If** out, int inputLength, int oversampling, int windowType)
{
    return tvnf::fftfactory::create<CtvnfFFTAltiVec> (out, inputLength, oversampling, windowType);
}

int tvnfFFTDestroyAccelerated (CtvnfFFT_If** p)
{
    return tvnf::fftfactory::destroy<CtvnfFFTAltiVec> (p);
}
