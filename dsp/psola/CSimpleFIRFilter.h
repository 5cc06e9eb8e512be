#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cmath>

/** First-order FIR: out = (1 - |a|)·x[k] + a·x[k-1]. With a = -0.5 it is the scaled first
    difference the PSOLA analysis uses for its transient measure. Keeps the last input. */
class CSimpleFIRFilter : public CtvnfHeapObject
{
public:
    explicit CSimpleFIRFilter (float a) : coefficient (a), gain (1.0f - std::fabs (a)) {}
    virtual ~CSimpleFIRFilter() = default;

    void process (const float* in, float* out, int n)
    {
        for (int k = 0; k < n; ++k)
        {
            const float x = in[k];
            out[k] = gain * x + coefficient * previousInput;
            previousInput = x;
        }
    }
    void reset() { previousInput = 0.0f; }

private:
    float coefficient;
    float gain;
    float previousInput = 0.0f;
};
