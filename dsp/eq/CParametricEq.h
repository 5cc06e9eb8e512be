#pragma once

#include "dsp/eq/CParametricEqIf.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tvnParamEQ
{
/** The equaliser behind CParametricEqIf, with optional anti-denormal noise (about 1e-20)
    added to the input. Made only by CParametricEqIf::CreateInstance.

    The second-order designs (low-pass, high-pass, band-pass, shelves, peak, notch, all-pass)
    run as a trapezoidal state-variable filter: two integrators whose states are the band-pass
    and low-pass signals themselves, with the design's output mixed from them. Its transfer
    function is the cookbook biquad's (the same bilinear transform, warped at the same
    frequency), but its state keeps its meaning when the frequency or Q moves: a filter swept
    while it plays (automation, a smoothed control) moves on from where the signal was. A
    direct form holds states scaled by the old coefficients, which the new ones turn into a
    burst far above the signal (a low-pass swept down to 20 Hz on a 0.35 tone: a thump of
    1.5). The first-order designs run in transposed direct form II. */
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
    /** The state-variable form's coefficients: the integrators' gains and the output mix of
        the input (v0), the band-pass (v1) and the low-pass (v2). */
    struct StateVariable
    {
        float g1 = 0.0f, g2 = 0.0f, g3 = 0.0f;
        float mix0 = 0.0f, mix1 = 0.0f, mix2 = 0.0f;
    };

    void updateCoefficients();
    /** The state-variable coefficients of a second-order type; false for the others. */
    bool makeStateVariable (float w, StateVariable& out) const;
    /** Runs step (input, state 1, state 2) -> output over every channel's frames, with the
        anti-denormal noise when it is on. */
    template <typename Step>
    void runChannels (float** in, float** out, int numFrames, Step step);
    template <bool withNoise, typename Step>
    void runChannelsWith (float** in, float** out, int numFrames, Step step);

    float sampleRate;
    int32_t numChannels;
    float frequency = 1000.0f;
    float q = 1.0f;
    float gainDb = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float minusA1 = 0.0f, minusA2 = 0.0f;
    StateVariable stateVariable;
    bool secondOrder = true; // the running structure: state-variable or direct form
    // Per channel: the direct form's two registers, or the state-variable form's two
    // integrator states (band-pass, low-pass).
    std::vector<std::array<float, 2>> state;
    std::array<float, 512> noise {};
    bool dirty = true;
    bool antiDenormalNoise = true;
    bool bypass = false;
    int32_t filterType = 1;
};
} // namespace tvnParamEQ
