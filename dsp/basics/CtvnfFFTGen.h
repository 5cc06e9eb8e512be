#pragma once

#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/CtvnfRealFft.h"

/** The portable FFT of the generic routine table. Its spectra are interleaved:
    DC, Nyquist, Re1, Im1, ..., Re(N/2-1), Im(N/2-1).

    Made only through the generic table's tvnfFFTCreate, which calls init; all tables are
    built there, so every transform (the first included) is allocation-free.
*/
class CtvnfFFTGen : public CtvnfFFT_If
{
public:
    CtvnfFFTGen (int fftSize, int inputLength, int windowType);
    ~CtvnfFFTGen() override;

    void forward (float* dst, const float* src) override;
    void inverse (float* dst, const float* src) override;
    int createSetup() override;
    void destroySetup() override;
    void init() override;

    int getFFTSize() const override { return size; }
    int getInputLength() const override { return inputLength; }
    int getWindowType() const override { return windowType; }
    float* getWindow() override { return window; }

private:
    int size;
    int inputLength;
    float* window = nullptr;
    CtvnfRealFft engine;
    int windowType;
};

/** Routine-table entries 35 and 36 of the generic back end. */
int tvnfFFTCreateGeneric (CtvnfFFT_If** out, int inputLength, int oversampling, int windowType);
int tvnfFFTDestroyGeneric (CtvnfFFT_If** p);
