#pragma once

#include "dsp/resample/CResampleBase.h"

/** The int16 variant of the windowed-sinc resampler (see CResampleBase): samples and
    tables are int16 (tables scaled by 32767), sums are integer. process takes and returns
    interleaved int16 samples through its float pointers. Outputs beyond the int16 range are
    clipped rather than wrapped. */
class CResampleInt : public CResampleBase
{
public:
    CResampleInt (int halfLength, int maxInputFrames, int numChannels);
    ~CResampleInt() override;

    int process (const float* in, float* out, int numChannels, int numFrames, float inRate,
                 float outRate) override;
    void prime (const float* frames, int numChannels, int numFrames) override;
    int init() override;
    void release() override;
    void buildFilter (int tableSize) override;

protected:
    std::size_t sampleSize() const override { return sizeof (int16_t); }

private:
    int16_t* coefficients = nullptr;
    int16_t* differences = nullptr;
};
