#pragma once

#include "dsp/eq/CParametricEqIf.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tvnParamEQ
{
/** The equaliser behind CParametricEqIf: transposed direct form II per channel, with
    optional anti-denormal noise (about 1e-20) added to the input. Made only by
    CParametricEqIf::CreateInstance. */
class CParametricEq : public CParametricEqIf
{
public:
    CParametricEq (int numChannels, float sampleRate);

    int process (float** in, float** out, int numFrames) override;
    int setFilterType (int type) override;
    int getFilterType() override { return filterType; }
    int setParameter (int index, float value) override;
    float getParameter (int index) override;
    float getMagnitudeResponse (float frequencyHz) override;
    int setDenormalNoise (bool on) override;
    bool getDenormalNoise() override { return antiDenormalNoise; }
    int setBypass (bool on) override;
    bool getBypass() override { return bypass; }
    int reset() override;

private:
    void updateCoefficients();
    template <bool withNoise>
    void run (float** in, float** out, int numFrames, float c0, float c1, float c2, float m1,
              float m2);

    float sampleRate;
    int32_t numChannels;
    float frequency = 1000.0f;
    float q = 1.0f;
    float gainDb = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float minusA1 = 0.0f, minusA2 = 0.0f;
    std::vector<std::array<float, 2>> state;
    std::array<float, 512> noise {};
    bool dirty = true;
    bool antiDenormalNoise = true;
    bool bypass = false;
    int32_t filterType = 1;
};
} // namespace tvnParamEQ
