#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tvnControllableAudio
{
/** The gains of a cross-fade between two signals, from their powers and cross-correlation
    over the fade, such that the mix keeps the level of the two alike in phase.

    A plain cross-fade ((1 - w) a + w b) loses level where the two are out of phase: two
    copies of one tone half a period apart cancel in its middle. Both sides are therefore
    scaled by one more factor, the level the two would have in phase (their levels faded
    linearly from one to the other) over the level the mix has, so that correlated sides fade
    linearly, uncorrelated ones of one level with equal power, a louder side fades out no
    slower than linearly, and a tone out of phase glides into the other's phase at its level.
    Only sides within about 15 degrees of antiphase keep a dip: the factor is held at most
    maximumGain, so that what is left of two that cancel is not made loud.

    Threads: any; a plain value.
*/
class CorrelatedFadeGain
{
public:
    /** powerOut, powerIn: the sums of squares of the fading-out and fading-in sides over the
        fade; cross: the sum of their products. */
    CorrelatedFadeGain (double powerOut, double powerIn, double cross) noexcept;

    /** Measures frames of out from outStart (fading out) against in from inStart (fading
        in), over the channels both have. */
    static CorrelatedFadeGain between (const juce::AudioBuffer<float>& out, int outStart,
                                       const juce::AudioBuffer<float>& in, int inStart,
                                       int frames) noexcept;

    /** The factor on top of 1 - w and w at weight w (0 all outgoing, 1 all incoming). */
    double at (double w) const noexcept;

    /** The largest factor, given to two sides that cancel each other. */
    static constexpr double maximumGain = 8.0;

private:
    double powerOut, powerIn, cross;
    double levelOut, levelIn; // square roots of the powers
};
} // namespace tvnControllableAudio
