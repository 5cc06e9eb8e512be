/*
 * Measures two signals over a fade and turns the sums into a gain that evens out the level of
 * their mix. between() makes one pass over the samples to build the object, and at() then needs
 * only the stored sums, so it can be asked for any weight without touching the audio again.
 */
#include "audiokit/stretch/CorrelatedFadeGain.h"

#include <cmath>

namespace tvnControllableAudio
{
CorrelatedFadeGain::CorrelatedFadeGain (double out, double in, double crossed) noexcept
    : powerOut (out), powerIn (in), cross (crossed),
      levelOut (std::sqrt (juce::jmax (0.0, out))), levelIn (std::sqrt (juce::jmax (0.0, in)))
{
}

CorrelatedFadeGain CorrelatedFadeGain::between (const juce::AudioBuffer<float>& out, int outStart,
                                                const juce::AudioBuffer<float>& in, int inStart,
                                                int frames) noexcept
{
    double powerOut = 0.0, powerIn = 0.0, cross = 0.0;
    const int channels = juce::jmin (out.getNumChannels(), in.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        const float* a = out.getReadPointer (c, outStart);
        const float* b = in.getReadPointer (c, inStart);
        for (int i = 0; i < frames; ++i)
        {
            powerOut += (double) a[i] * a[i];
            powerIn += (double) b[i] * b[i];
            cross += (double) a[i] * b[i];
        }
    }
    return { powerOut, powerIn, cross };
}

double CorrelatedFadeGain::at (double w) const noexcept
{
    // The power the mix has, against the power of the two alike in phase: their levels,
    // faded linearly from one to the other.
    const double mixed =
        (1.0 - w) * (1.0 - w) * powerOut + w * w * powerIn + 2.0 * w * (1.0 - w) * cross;
    const double level = (1.0 - w) * levelOut + w * levelIn;
    const double wanted = level * level;
    // Two silent sides leave nothing to scale; the negated test also sends a NaN here.
    if (!(wanted > 0.0))
        return 1.0;
    // Comparing before dividing keeps a mix of zero, or just below it by rounding, out of the
    // division. Equal powers of 1 at w = 0.5: cross 0 gives mixed 0.5 and a factor of about 1.41,
    // cross -1 gives mixed 0 and the factor 8.
    return mixed * maximumGain * maximumGain > wanted ? std::sqrt (wanted / mixed) : maximumGain;
}
} // namespace tvnControllableAudio
