#pragma once

#include "dsp/eq/CParametricEqIf.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tvnParamEQ
{
/** The equaliser behind CParametricEqIf: transposed direct form II per channel, with
    optional anti-denormal noise (about 1e-20) added to the input. Made only by
    CParametricEqIf::CreateInstance.

    A second-order design whose coefficients change while it plays (automation, a smoothed
    control) carries its state over: the registers are re-expressed for the new coefficients
    so that the design's state-variable form (two trapezoidal integrators, whose states are
    its band-pass and low-pass signals) keeps its state. The direct form's registers are the
    old coefficients' partial sums; taken over as they are, a low-pass swept down to 20 Hz
    turns them into a near-DC burst far above the signal (a 0.35 tone thumped to 1.5), where
    the state-variable form moves on from where the signal was. Between changes the two forms
    are the same filter, so the direct form's processing stays as it is.

    When the frequency falls, the band state (the swing the section holds at the old
    frequency) shrinks with the square of the fall in tan (w / 2), while the low-pass state,
    the signal's level, is kept. A high-pass or band-pass closed over a tone within a few
    hundred frames would otherwise ring out at the new, lower frequency what it held at the
    old one, on top of the tone it uncovers (a 150 Hz tone through six high-pass sections
    taken from 5000 Hz to 20 Hz in 1024 frames rose 2 dB above its level). A rising
    frequency keeps both states: scaled up, they would grow with every step. A low-pass keeps
    its band state too: its output is the low-pass state alone, which rings nothing above the
    tone, and the band state is what carries that level down once the tone is filtered out;
    without it, six low-pass sections closed over a 60 Hz tone held up to a fifth more of the
    tone's last value over the next 50 ms. */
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
    /** The state update of a design's state-variable form, s <- A s + B x, or of its direct
        form (with A's first row (-a1, 1) and second (-a2, 0)). */
    struct StateUpdate
    {
        double a11 = 0.0, a12 = 0.0, a21 = 0.0, a22 = 0.0, b1 = 0.0, b2 = 0.0;
        double tanHalfAngle = 0.0; // tan (w / 2) of the design's frequency
        bool valid = false;
    };

    void updateCoefficients();
    /** The state-variable form of a second-order type at the angle w; not valid for the
        others. */
    StateUpdate makeStateVariable (float w) const;
    StateUpdate makeDirectForm() const;
    /** Re-expresses every channel's registers, filled under the direct form before, for the
        current coefficients, keeping the state-variable form's state. */
    void carryStateOver (const StateUpdate& directBefore, const StateUpdate& variableBefore,
                         const StateUpdate& variableNow);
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
    StateUpdate stateVariable; // of the current coefficients
    std::array<float, 512> noise {};
    bool dirty = true;
    bool antiDenormalNoise = true;
    bool bypass = false;
    int32_t filterType = 1;
};
} // namespace tvnParamEQ
