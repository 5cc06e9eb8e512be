// A one-shot sample whose end marker cuts into loud material ends with a fade, played forward
// or reversed: no step at its end larger than the material's own, and its level falls to
// silence within a few milliseconds of the end.

#include "tests/engine/LoopPlayTestSupport.h"

#include <algorithm>

namespace sonivo::test
{
namespace oneShotEndTest
{
constexpr double toneHz = 223.0; // at its peak where the end marker cuts it, forward and reversed
constexpr float toneLevel = 0.6f;
constexpr int oneSecond = 44100;

/** One second of a steady 223 Hz tone of 0.6, played once (its name says "_s_"). */
juce::File oneShotTone ()
{
    const auto file = pipelineFolder ().getChildFile ("Hold_s_tone.wav");
    if (!file.existsAsFile ())
    {
        juce::AudioBuffer<float> audio (2, oneSecond);
        for (int i = 0; i < oneSecond; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i,
                                 toneLevel * (float)std::sin (juce::MathConstants<double>::twoPi *
                                                              toneHz * i / pipelineRate));
        writeWav (file, audio);
    }
    return file;
}

TEST (OneShotEnd, ATrimmedOneShotEndsWithAFadeForwardAndReversed)
{
    // The tone's own largest step from one frame to the next.
    const float ownStep = toneLevel * (float)(juce::MathConstants<double>::twoPi * toneHz / pipelineRate);
    for (const bool reversed : {false, true})
    {
        SCOPED_TRACE (reversed ? "reversed" : "forward");
        LoopPlayer player (false);
        player.setTempo (120.0, 120.0);
        auto& e = player.e;
        e.setDouble (0, "gain.xyMode", 1.0);
        e.setDouble (0, "beginLoopFraction", 0.25);
        e.setDouble (0, "endLoopFraction", 0.75);
        e.loopParam (0, "reverse")->getValue ()->setAsBool (reversed);
        ASSERT_TRUE (e.load (0, oneShotTone ().getFullPathName ()));
        ASSERT_FALSE (e.loopParam (0, "loopingEnabled")->getValue ()->getAsBool ());

        // Half the sample plays, from 0.25 to 0.75 (the note is held past its end).
        const auto played = player.play (0, oneSecond * 3 / 4);
        int last = (int)played.size () - 1;
        while (last > 0 && played[(size_t)last] == 0.0f)
            --last;
        const int end = oneSecond / 2;
        // It stops at its end marker, not before, and not long after (a fade of a few ms).
        ASSERT_GT (last, end - 64);
        EXPECT_LT (last, end + 6 * 44);
        float step = 0.0f;
        for (int i = end - 441; i <= last + 1; ++i)
            step = std::max (step, std::abs (played[(size_t)i] - played[(size_t)i - 1]));
        EXPECT_LE (step, ownStep * 1.5f) << "a click at the end";
        // The fade: the last 1 ms before silence is well below the tone's level.
        double sum = 0.0;
        for (int i = last - 43; i <= last; ++i)
            sum += (double)played[(size_t)i] * played[(size_t)i];
        EXPECT_LT (std::sqrt (sum / 44.0), toneLevel / std::sqrt (2.0) * 0.5);
    }
}
} // namespace oneShotEndTest
} // namespace sonivo::test
