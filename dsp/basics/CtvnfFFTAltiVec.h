#pragma once

#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/CtvnfRealFft.h"

/** The FFT of the accelerated routine table. Its spectra are split:
    DC, Re1, ..., Re(N/2-1), Nyquist, Im1, ..., Im(N/2-1), with the same numbers as the
    generic FFT (unscaled forward, inverse gives N·x).

    This is the portable stand-in for the platform's vector FFT: the same engine as the
    generic back end, writing and reading the split layout. Made only through the
    accelerated table's tvnfFFTCreate; allocation-free after creation.
*/
class CtvnfFFTAltiVec : public CtvnfFFT_If
{
public:
    CtvnfFFTAltiVec (int fftSize, int inputLength, int windowType);
    ~CtvnfFFTAltiVec() override;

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

/** Routine-table entries 35 and 36 of the accelerated back end. */
int tvnfFFTCreateAccelerated (CtvnfFFT_If** out, int inputLength, int oversampling, int windowType);
int tvnfFFTDestroyAccelerated (CtvnfFFT_If** p);
