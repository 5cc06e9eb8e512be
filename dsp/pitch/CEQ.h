#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/pitch/CEqIf.h"

namespace Singlix
{
/** Butterworth biquad (K = tan(pi fc/fs)) used as the pitch tracker's pre-filter. The
    low-pass is bypassed above 0.45 fs, the high-pass below 0.01 fs; gain and Q are stored
    and reported but do not shape the response. Per-channel state is sized at creation.
*/
class CEQ : public CEqIf
{
public:
    CEQ (float sampleRate, int numChannels, int type);

    void process (const float* in, float* out, int numFrames) override;
    void processPlanar (float** in, float** out, int numFrames) override;
    void setParameters (float frequencyHz, float gainDb, float q) override;
    void getParameters (float* frequencyHz, float* gainDb, float* q) override;
    int getType() const override { return type; }
    void reset() override;

    bool isBypassed() const { return bypass; }

private:
    void updateCoefficients();

    int type;
    float sampleRate;
    int channels;
    Vector<float> x1, x2, y1, y2;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, na1 = 0.0f, na2 = 0.0f;
    bool stale = true;
    bool bypass = false;
    float currentFrequency = 0.0f, currentGain = 0.0f, currentQ = 1.0f;
    float requestedFrequency = 0.0f, requestedGain = 0.0f, requestedQ = 1.0f;
};
} // namespace Singlix
