// A cross-fade scaled by CorrelatedFadeGain keeps the level of its two sides alike in phase:
// a linear glide from the level of one to that of the other, whatever their phase and
// however unlike their levels.

#include "audiokit/stretch/CorrelatedFadeGain.h"

#include <gtest/gtest.h>

#include <cmath>

using tvnControllableAudio::CorrelatedFadeGain;

TEST (CorrelatedFadeGain, TheMixGlidesLinearlyFromOneSidesLevelToTheOthers)
{
    // Rows: the levels of the two sides (a 441 Hz tone, a period every 100 frames) and how
    // far the fading-in one lies ahead in phase, in periods. A louder side fades out no
    // slower than linearly; sides out of phase keep the level but near antiphase.
    const struct
    {
        float out, in;
        double phase;
    } rows[] = { { 0.5f, 0.5f, 0.0 },   { 0.5f, 0.5f, 0.3 },   { 0.5f, 0.5f, 0.45 },
                 { 0.5f, 0.05f, 0.0 },  { 0.5f, 0.05f, 0.25 }, { 0.05f, 0.5f, 0.4 },
                 { 0.5f, 0.0f, 0.0 } };
    constexpr int frames = 4000, period = 100;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.out) + " to " + juce::String (row.in) + ", phase "
                      + juce::String (row.phase));
        juce::AudioBuffer<float> out (1, frames), in (1, frames);
        for (int i = 0; i < frames; ++i)
        {
            const double angle = juce::MathConstants<double>::twoPi * i / period;
            const double shift = juce::MathConstants<double>::twoPi * row.phase;
            out.setSample (0, i, row.out * (float) std::sin (angle));
            in.setSample (0, i, row.in * (float) std::sin (angle + shift));
        }
        const auto fade = CorrelatedFadeGain::between (out, 0, in, 0, frames);
        juce::AudioBuffer<float> mix (1, frames);
        for (int i = 0; i < frames; ++i)
        {
            const double w = (double) i / frames;
            const double plain = (1.0 - w) * out.getSample (0, i) + w * in.getSample (0, i);
            mix.setSample (0, i, (float) (fade.at (w) * plain));
        }
        // The peak of every period against the two levels glided linearly, where it lies.
        for (int from = 0; from + period <= frames; from += period)
        {
            int at = from;
            for (int i = from; i < from + period; ++i)
                if (std::abs (mix.getSample (0, i)) > std::abs (mix.getSample (0, at)))
                    at = i;
            const double w = (double) at / frames;
            const double wanted = (1.0 - w) * row.out + w * row.in;
            const double peak = std::abs (mix.getSample (0, at));
            EXPECT_NEAR (juce::Decibels::gainToDecibels (peak / wanted), 0.0, 1.0) << at;
        }
    }
}
