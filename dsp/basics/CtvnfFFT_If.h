#pragma once

#include "dsp/basics/tvnfMemory.h"

/** A real FFT object made by the routine table's tvnfFFTCreate and released by its
    tvnfFFTDestroy (the destroy of the back end the object was made under).

    forward copies L input samples into dst (unless dst is src), zero-pads to N = L ·
    oversampling, applies the window when its type is not 0 and transforms dst in place into
    the native spectrum layout, unscaled. inverse reads a native spectrum of N floats and
    writes the first L samples of N·x. Both are allocation-free; the object is immutable
    after creation and used by one thread at a time.
*/
class CtvnfFFT_If : public CtvnfHeapObject
{
public:
    virtual void forward (float* dst, const float* src) = 0;
    virtual void inverse (float* dst, const float* src) = 0;
    virtual int createSetup() = 0;
    virtual void destroySetup() = 0;
    virtual void init() = 0;
    virtual ~CtvnfFFT_If() = default;

    virtual int getFFTSize() const = 0;
    virtual int getInputLength() const = 0;
    virtual int getWindowType() const = 0;
    virtual float* getWindow() = 0;
};

/** Window types an FFT object can apply. */
enum tvnfWindowType : int
{
    tvnfWindowRectangular = 0,
    tvnfWindowSine = 1,
    tvnfWindowHann = 2,
    tvnfWindowHamming = 3,
    tvnfWindowBlackman = 4,
    tvnfWindowTriangular = 5,
    tvnfWindowTriangularSquared = 6,
    tvnfWindowZeros = 7
};

/** Fills the object's L-point window with the given type; other types leave it unset. */
void tvnfWindowFill (CtvnfFFT_If* fft, int type);

/** Fills length points of w with the window of the given type (the table behind
    tvnfWindowFill). */
void tvnfWindowCompute (float* w, int length, int type);
