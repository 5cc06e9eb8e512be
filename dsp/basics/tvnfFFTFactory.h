#pragma once

#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/basics/tvnfTableFills.h"

#include <memory>

/** Creation and destruction shared by the two FFT back ends. Internal to dsp/basics. */
namespace tvnf::fftfactory
{
constexpr int maxFFTSize = 1 << 26;

template <class Fft>
int create (CtvnfFFT_If** out, int inputLength, int oversampling, int windowType)
{
    if (out == nullptr)
        return tvnfErrArgument;
    *out = nullptr;
    if (! tvnfIsPowerOfTwo (inputLength) || inputLength % 4 != 0 || ! tvnfIsPowerOfTwo (oversampling)
        || inputLength > maxFFTSize / oversampling)
        return tvnfErrArgument;

    std::unique_ptr<Fft> fft (new Fft (inputLength * oversampling, inputLength, windowType));
    fft->init();
    *out = fft.release();
    return tvnfOk;
}

template <class Fft>
int destroy (CtvnfFFT_If** p)
{
    if (p == nullptr || *p == nullptr)
        return tvnfErrArgument;
    // An object of the other back end is refused and stays alive.
    if (dynamic_cast<Fft*> (*p) == nullptr)
        return tvnfErrArgument;
    delete *p;
    *p = nullptr;
    return tvnfOk;
}
} // namespace tvnf::fftfactory
