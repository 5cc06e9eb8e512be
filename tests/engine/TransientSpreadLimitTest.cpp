// A stretched rendering of a sample with a sharp hit (a snare, a hat) may hold the hit's first
// frames a little ahead of its place; a slice that ends right there plays them as a click of
// the next slice's hit. The clearing brings them down to the quiet before the hit and leaves
// the hit itself and the quiet further away as they are.

#include "engine/core/TransientSpreadLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{
constexpr int frames = 44100;
constexpr int hitAt = 22050;
constexpr float tailLevel = 0.005f;

enum class Hit
{
    snare, // a noise burst over a tone, at full strength from its first frame
    hat    // differences of noise, most of its power high
};

/** A quiet tone throughout and, from hitAt, a decaying hit of the kind given. */
juce::AudioBuffer<float> makeSample (Hit hit)
{
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (7);
    double lastNoise = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        double v = tailLevel * std::sin (twoPi * 300.0 * i / 44100.0);
        if (i >= hitAt)
        {
            const double t = (i - hitAt) / 44100.0;
            const double noise = 2.0 * random.nextDouble() - 1.0;
            if (hit == Hit::snare)
                v += std::exp (-t / 0.03) * (0.45 * noise + 0.3 * std::sin (twoPi * 190.0 * t));
            else
                v += 0.5 * std::exp (-t / 0.015) * 0.5 * (noise - lastNoise);
            lastNoise = noise;
        }
        audio.setSample (0, i, (float) v);
        audio.setSample (1, i, (float) v);
    }
    return audio;
}

struct Case
{
    const char* name;
    Hit hit;
    int smearedFrames; // how many of the hit's first frames the rendering also holds ahead of it
};

std::ostream& operator<< (std::ostream& os, const Case& c)
{
    return os << c.name;
}

class TransientSpreadLimit : public ::testing::TestWithParam<Case>
{
};

TEST_P (TransientSpreadLimit, AHitSmearedAheadOfItsPlaceStartsAtItsPlace)
{
    const auto& c = GetParam();
    const auto sample = makeSample (c.hit);
    // The rendering: the sample, with the first frames of the hit fading in ahead of it,
    // below a third of the hit's peak (where the hit is found to start).
    auto rendering = sample;
    for (int k = 1; k <= c.smearedFrames; ++k)
        for (int ch = 0; ch < 2; ++ch)
            rendering.addSample (ch, hitAt - k,
                                 0.25f * sample.getSample (ch, hitAt + k)
                                     * (1.0f - (float) k / (c.smearedFrames + 1)));
    float smearBefore = 0.0f;
    for (int i = hitAt - c.smearedFrames; i < hitAt; ++i)
        smearBefore = juce::jmax (smearBefore, std::abs (rendering.getSample (0, i)));
    ASSERT_GT (smearBefore, 5.0f * tailLevel) << "the smear must stand out of the quiet";
    const auto before = rendering;

    limitSpreadAroundTransients (rendering, sample, false);

    // The frames before the place: no louder than the quiet before them (within 2 dB).
    for (int i = hitAt - c.smearedFrames; i < hitAt; ++i)
        EXPECT_LE (std::abs (rendering.getSample (0, i)), 1.26f * tailLevel)
            << "frame " << i - hitAt;
    // Nor steps it into them: no step before the hit larger than the quiet's own or the
    // smear's would have been.
    float steepest = 0.0f;
    for (int i = hitAt - 60; i < hitAt; ++i)
        steepest = juce::jmax (steepest, std::abs (rendering.getSample (0, i)
                                                   - rendering.getSample (0, i - 1)));
    EXPECT_LE (steepest, 3.0f * tailLevel);
    // The hit itself stays whole, and so does the quiet a millisecond before the cleared
    // frames, and both channels are treated alike.
    for (int i = hitAt; i < hitAt + 2205; ++i)
        ASSERT_EQ (rendering.getSample (0, i), before.getSample (0, i)) << "frame " << i - hitAt;
    for (int i = hitAt - 4410; i < hitAt - 100; ++i)
        ASSERT_EQ (rendering.getSample (0, i), before.getSample (0, i)) << "frame " << i - hitAt;
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ (rendering.getSample (1, i), rendering.getSample (0, i));
}

INSTANTIATE_TEST_SUITE_P (Hits, TransientSpreadLimit,
                          ::testing::Values (Case { "snare2", Hit::snare, 2 },
                                             Case { "snare6", Hit::snare, 6 },
                                             Case { "hat2", Hit::hat, 2 },
                                             Case { "hat6", Hit::hat, 6 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

namespace
{
constexpr int dropAt = 22050;
constexpr float loudLevel = 0.5f, quietLevel = 0.02f;

/** A loud 441 Hz tone that ends at dropAt, and a quiet 300 Hz tone throughout. */
juce::AudioBuffer<float> makeDroppingSample()
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        double v = quietLevel * std::sin (twoPi * 300.0 * i / 44100.0);
        if (i < dropAt)
            v += loudLevel * std::sin (twoPi * 441.0 * i / 44100.0);
        audio.setSample (0, i, (float) v);
        audio.setSample (1, i, (float) v);
    }
    return audio;
}

TEST (TransientSpreadLimitDrop, TheSoundBeforeADropEndsAtItsPlace)
{
    const auto sample = makeDroppingSample();
    for (const int smearedFrames : { 12, 24 })
    {
        SCOPED_TRACE (juce::String (smearedFrames) + " frames smeared past the drop");
        // The rendering: the sample, with the loud tone running on past the drop and fading
        // out over the frames given, as a stretch carries it.
        auto rendering = sample;
        for (int k = 0; k < smearedFrames; ++k)
            for (int ch = 0; ch < 2; ++ch)
                rendering.addSample (ch, dropAt + k,
                                     loudLevel * (1.0f - (float) k / smearedFrames)
                                         * (float) std::sin (juce::MathConstants<double>::twoPi
                                                             * 441.0 * (dropAt + k) / 44100.0));
        const auto before = rendering;

        limitSpreadAroundTransients (rendering, sample, false);

        // After the place: nothing louder than the quiet tone's peak (within 2 dB).
        for (int i = dropAt; i < dropAt + 200; ++i)
            EXPECT_LE (std::abs (rendering.getSample (0, i)), 1.26f * quietLevel)
                << "frame " << i - dropAt;
        // The loud tone keeps its level up to a few frames before its end, the quiet one
        // past the 24 ms after the drop is whole, and both channels are treated alike.
        for (int i = dropAt - 4410; i < dropAt - 16; ++i)
            ASSERT_EQ (rendering.getSample (0, i), before.getSample (0, i))
                << "frame " << i - dropAt;
        for (int i = dropAt + 3000; i < frames; ++i)
            ASSERT_EQ (rendering.getSample (0, i), before.getSample (0, i))
                << "frame " << i - dropAt;
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (rendering.getSample (1, i), rendering.getSample (0, i));
    }
}
} // namespace
