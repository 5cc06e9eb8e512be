// The fade across a jump of a chain's play position is made of what the chain played last:
// it joins on from that without a step harder than the material's own, also where the
// material does not repeat, and moves a slowly moving material no faster than it moves.

#include "audiokit/stretch/JumpCrossfade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using tvnControllableAudio::JumpCrossfade;

namespace
{
constexpr int fadeLength = 128;

/** A JumpCrossfade that has played 2048 frames of sound (i), both channels. */
struct Played
{
    explicit Played (const std::function<float (int)>& sound) : played (2, 2048)
    {
        for (int i = 0; i < 2048; ++i)
            for (int c = 0; c < 2; ++c)
                played.setSample (c, i, sound (i));
        jump.remember (played, 0, 2048);
    }

    /** The largest step from one frame to the next of what played. */
    float ownStep() const
    {
        float step = 0.0f;
        for (int i = 1; i < 2048; ++i)
            step = std::max (step, std::abs (played.getSample (0, i) - played.getSample (0, i - 1)));
        return step;
    }

    juce::AudioBuffer<float> played;
    JumpCrossfade jump { 1024 };
};
} // namespace

TEST (JumpFade, AHoldJoinsOnFromWhatPlayedWithoutAStepHarderThanTheMaterials)
{
    // Rows: noise (nothing repeats), a rising edge at the end (a hit's first frames) and a
    // tone (a period repeats: the hold is the tone).
    juce::Random random (104);
    std::vector<float> noise (2048);
    for (auto& v : noise)
        v = 0.5f * (random.nextFloat() - 0.5f);
    const struct
    {
        const char* name;
        std::function<float (int)> sound;
    } rows[] = {
        { "noise", [&] (int i) { return noise[(size_t) i]; } },
        { "rising edge", [] (int i) { return i < 2000 ? 0.01f : 0.01f * (float) (i - 1999); } },
        { "tone", [] (int i) { return 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * i / 100.0); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Played f (row.sound);
        juce::AudioBuffer<float> hold (2, 2 * fadeLength);
        f.jump.holdInto (hold, 2 * fadeLength);
        float step = std::abs (hold.getSample (0, 0) - f.played.getSample (0, 2047));
        for (int j = 1; j < 2 * fadeLength; ++j)
            step = std::max (step, std::abs (hold.getSample (0, j) - hold.getSample (0, j - 1)));
        EXPECT_LE (step, 2.0f * f.ownStep()); // its own step, and a settling no steeper
    }
}

TEST (JumpFade, AFadeMovesSlowlyMovingMaterialNoFasterThanItMovesItself)
{
    // A 15 Hz wave (a low tone played down) caught near its crest, and a 441 Hz tone: the
    // one fades over more frames (no more than the longest), the other over the set length.
    const struct
    {
        double hz;
        bool longer;
    } rows[] = { { 15.0, true }, { 441.0, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.hz);
        // 2048 frames end a quarter of a period after a crest (15 Hz: 2940 frames a period).
        const double phase = juce::MathConstants<double>::halfPi - 0.1;
        Played f ([&] (int i)
                  { return 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * row.hz * (i - 2047) / 44100.0 + phase); });
        juce::AudioBuffer<float> hold (2, 8 * fadeLength);
        f.jump.holdInto (hold, 8 * fadeLength);
        const int length = f.jump.fadeLengthFor (hold, fadeLength, 4 * fadeLength);
        if (row.longer)
        {
            EXPECT_GT (length, fadeLength);
            EXPECT_LE (length, 4 * fadeLength);
            // The hold, faded out linearly over that length, steps at most twice as hard as
            // what played.
            float step = 0.0f;
            for (int j = 1; j < length; ++j)
            {
                const float a = hold.getSample (0, j - 1) * (1.0f - (float) (j - 1) / length);
                const float b = hold.getSample (0, j) * (1.0f - (float) j / length);
                step = std::max (step, std::abs (b - a));
            }
            EXPECT_LE (step, 2.0f * f.ownStep());
        }
        else
        {
            EXPECT_EQ (length, fadeLength);
        }
    }
}

TEST (JumpFade, TwoSlowSidesOfOppositeSignCrossWithoutAClick)
{
    // What played held near -0.02, what comes after the jump near +0.015, both moving slowly:
    // the gains that keep the level of sides alike in phase would cross zero steeply between
    // these; the mix steps no harder than the steeper side or a plain cross-fade does.
    Played f ([] (int i) { return -0.02f + 0.00001f * (float) (i % 7); });
    juce::AudioBuffer<float> hold (2, 2 * fadeLength);
    f.jump.holdInto (hold, 2 * fadeLength);
    auto& ahead = f.jump.getAhead();
    for (int j = 0; j < fadeLength; ++j)
        for (int c = 0; c < 2; ++c)
            ahead.setSample (c, j, 0.015f - 0.00002f * (float) j);
    float sides = 0.0f, plain = 0.0f;
    for (int j = 1; j < fadeLength; ++j)
    {
        const float w0 = (float) (j - 1) / fadeLength, w1 = (float) j / fadeLength;
        sides = std::max ({ sides, std::abs (hold.getSample (0, j) - hold.getSample (0, j - 1)),
                            std::abs (ahead.getSample (0, j) - ahead.getSample (0, j - 1)) });
        plain = std::max (plain, std::abs ((1 - w1) * hold.getSample (0, j) + w1 * ahead.getSample (0, j)
                                           - (1 - w0) * hold.getSample (0, j - 1) - w0 * ahead.getSample (0, j - 1)));
    }
    f.jump.makeGains (hold, fadeLength, 0);
    const float* in = f.jump.getIncomingGains();
    float step = 0.0f;
    for (int j = 1; j < fadeLength; ++j)
    {
        const float a = hold.getSample (0, j - 1) + in[j - 1] * ahead.getSample (0, j - 1);
        const float b = hold.getSample (0, j) + in[j] * ahead.getSample (0, j);
        step = std::max (step, std::abs (b - a));
    }
    EXPECT_LE (step, std::max (sides, plain) * 1.01f);
}

TEST (JumpFade, TheHoldIsMadeOfTheLastFramesPlayedHoweverTheyCameIn)
{
    // A chain remembers what it plays piece by piece, of any size, and its history wraps
    // wherever the pieces end: the hold and the fade length at a jump are those made from the
    // last 1024 frames played, given at once (silence before a fresh start). Each row plays
    // pieces, reads at a jump, plays more and reads again.
    juce::Random random (73);
    std::vector<float> material (8192);
    for (size_t i = 0; i < material.size(); ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * (double) i / 97.0;
        material[i] = 0.3f * (float) std::sin (phase) + 0.1f * (random.nextFloat() - 0.5f);
    }
    const struct
    {
        const char* name;
        int piece, before, after;
        bool freshStart;
    } rows[] = {
        { "blocks of 128", 128, 2944, 640, false },
        { "odd pieces", 37, 3001, 555, false },
        { "pieces longer than the history", 1500, 4500, 1500, false },
        { "fewer frames than the history since a fresh start", 100, 700, 200, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        JumpCrossfade jump { 1024 };
        juce::AudioBuffer<float> played (2, (int) material.size());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < played.getNumSamples(); ++i)
            {
                const float v = material[(size_t) i];
                played.setSample (c, i, c == 0 ? v : -0.5f * v);
            }
        int at = 0;
        if (row.freshStart)
        {
            jump.remember (played, 0, 3000); // what played before the sound started afresh
            jump.forget();
            at = 3000;
        }
        const int soundStart = at;
        const auto play = [&] (int frames)
        {
            for (const int end = at + frames; at < end;)
            {
                const int n = std::min (row.piece, end - at);
                jump.remember (played, at, n);
                at += n;
            }
        };
        for (const int frames : { row.before, row.after })
        {
            play (frames);
            // The same history given at once: the last 1024 frames, silence before the start.
            juce::AudioBuffer<float> last (2, 1024);
            last.clear();
            const int n = std::min (1024, at - soundStart);
            for (int c = 0; c < 2; ++c)
                last.copyFrom (c, 1024 - n, played, c, at - n, n);
            JumpCrossfade reference { 1024 };
            reference.remember (last, 0, 1024);

            juce::AudioBuffer<float> hold (2, 4 * fadeLength), expected (2, 4 * fadeLength);
            jump.holdInto (hold, 4 * fadeLength);
            reference.holdInto (expected, 4 * fadeLength);
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 4 * fadeLength; ++j)
                    ASSERT_EQ (hold.getSample (c, j), expected.getSample (c, j))
                        << "channel " << c << ", frame " << j << ", after " << at << " frames";
            EXPECT_EQ (jump.fadeLengthFor (hold, fadeLength, 4 * fadeLength),
                       reference.fadeLengthFor (expected, fadeLength, 4 * fadeLength));
        }
    }
}
