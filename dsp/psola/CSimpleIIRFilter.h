#pragma once

#include "dsp/basics/tvnfMemory.h"

/** One-pole low-pass: y = (1 + a)·x[k] - a·y[k-1] + 1e-24. With a = -0.9 it is the smoother
    of the PSOLA analysis's transient measure. Keeps the last output. */
class CSimpleIIRFilter : public CtvnfHeapObject
{
public:
    explicit CSimpleIIRFilter (float a) : feedback (-a), gain (1.0f + a) {}
    virtual ~CSimpleIIRFilter() = default;

    void process (const float* in, float* out, int n)
    {
        for (int k = 0; k < n; ++k)
        {
            previousOutput = gain * in[k] + feedback * previousOutput + 1e-24f;
            out[k] = previousOutput;
        }
    }
    void reset() { previousOutput = 0.0f; }

private:
    float feedback;
    float gain;
    float previousOutput = 0.0f;
};
