#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cstdint>

class CtvnfFFT_If;

/** FFT-based cross-correlator of two signals of up to maxLength samples.

    process writes the linear cross-correlation: out[i] holds the lag i - (K - 1), with
    K = min(L0, L1), for L0 + L1 - 1 lags; optionally normalised by K·σx·σy.

    Lifecycle: CreateInstance sizes everything (transform of the smallest power of two
    >= 2·maxLength) and DestroyInstance frees it; process never allocates. Uses the routine
    table in force at creation; one thread at a time.
*/
class CtvnfCcf_If : public CtvnfHeapObject
{
public:
    static int CreateInstance (CtvnfCcf_If*& out, int maxLength, bool normalise);
    static int DestroyInstance (CtvnfCcf_If*& p);

    void process (float* out, const float* x, const float* y, const int32_t lengths[2]);

    ~CtvnfCcf_If();

private:
    CtvnfCcf_If() = default;

    int32_t size = 0;
    float* first = nullptr;
    float* second = nullptr;
    CtvnfFFT_If* fft = nullptr;
    int32_t normalise = 0;
};
