/*
 * Declares the resampler variant that works on float samples: it overrides the base's processing,
 * priming, set-up and release steps, reports the float sample size through sampleSize, and keeps
 * pointers to its own coefficient and difference tables.
 */
#pragma once

#include "dsp/resample/CResampleBase.h"

/** The float variant of the windowed-sinc resampler (see CResampleBase). */
class CResampleFloat : public CResampleBase
{
public:
    CResampleFloat (int halfLength, int maxInputFrames, int numChannels);
    ~CResampleFloat() override;

    int process (const float* in, float* out, int numChannels, int numFrames, float inRate,
                 float outRate) override;
    void prime (const float* frames, int numChannels, int numFrames) override;
    int init() override;
    void release() override;
    void buildFilter (int tableSize) override;

protected:
    std::size_t sampleSize() const override { return sizeof (float); }

private:
    float* coefficients = nullptr;
    float* differences = nullptr;
};
