// The joins of a loop's range and of its reversed slices keep their level with the pitch
// correction on: a tone that the correction moves (452 Hz to A4) goes on at its level where
// the loop jumps, as it does without the correction. The jump's fade joins the two places
// in phase within a fraction of a period; the correction took the small move of phase for an
// onset and let the tone swell by 4 to 6.5 dB and then dip by 14 to 28 dB for about 6 ms.

#include "tests/engine/LoopPlayTestSupport.h"
#include "tests/support/ThreadSanitizer.h"
#include "tests/support/ToneMeasure.h"

#include <algorithm>
#include <vector>

namespace sonivo::test
{
namespace intonixJoinLevelTest
{
constexpr int millisecond = 44;

/** 452 Hz, 47 cents above A4: a whole number of periods in the two bars. */
juce::File toneLoop ()
{
    return twoBarLoop ("Tone_120_ij", [] (int i) {
        return (float)(0.35 * std::sin (juce::MathConstants<double>::twoPi * 452.0 * i /
                                         pipelineRate));
    });
}

struct Case
{
    bool reversedEighths; // else the range 0.2 to 0.8
    double pitch;
};

/** The 1-ms levels (dB) of the windows centred every 4 frames. */
std::vector<double> millisecondLevels (const std::vector<float>& audio)
{
    std::vector<double> db;
    for (int centre = millisecond / 2; centre + millisecond / 2 <= (int)audio.size (); centre += 4)
    {
        double sum = 0.0;
        for (int i = centre - millisecond / 2; i < centre + millisecond / 2; ++i)
            sum += (double)audio[(size_t)i] * audio[(size_t)i];
        db.push_back (10.0 * std::log10 (sum / millisecond + 1.0e-12));
    }
    return db;
}

/** How far a 1-ms window lies, at worst, above the loudest or below the quietest of the
    windows 5 to 30 ms either side of it, from 80 ms after the note to 30 ms before the end. */
std::pair<double, double> worstRiseAndDip (const std::vector<float>& audio)
{
    const auto db = millisecondLevels (audio);
    const int near = 5 * millisecond / 4, far = 30 * millisecond / 4;
    double rise = -100.0, dip = -100.0;
    for (int w = 80 * millisecond / 4; w + far < (int)db.size (); ++w)
    {
        double quietest = 1000.0, loudest = -1000.0;
        for (int u = w - far; u <= w + far; ++u)
            if (std::abs (u - w) >= near)
            {
                quietest = std::min (quietest, db[(size_t)u]);
                loudest = std::max (loudest, db[(size_t)u]);
            }
        rise = std::max (rise, db[(size_t)w] - loudest);
        dip = std::max (dip, quietest - db[(size_t)w]);
    }
    return {rise, dip};
}

TEST (IntonixJoinLevel, RangeAndReversedSliceJoinsKeepTheLevelAroundThemWithTheCorrectionOn)
{
    // The sanitizer build plays one tempo at the loop's own pitch.
    const std::vector<double> tempos = underThreadSanitizer ? std::vector<double>{97.0}
                                                            : std::vector<double>{97.0, 120.0, 140.0};
    std::vector<Case> cases;
    for (const double pitch : {0.0, 7.0})
        for (const bool reversed : {false, true})
            if (!underThreadSanitizer || pitch == 0.0)
                cases.push_back ({reversed, pitch});
    for (const double bpm : tempos)
    {
        LoopPlayer player (false);
        player.setTempo (120.0, bpm);
        auto& e = player.e;
        for (int i = 0; i < (int)cases.size (); ++i)
        {
            const auto& c = cases[(size_t)i];
            e.setDouble (i, "pitchSemitones.xyMode", c.pitch);
            if (c.reversedEighths)
            {
                e.loopParam (i, "reverse.snapMode")->getValue ()->setAsInt (8);
                auto* slices = e.loopParam (i, "reverse.slices");
                for (int s = 0; s < 8; ++s)
                    slices->getValueList ()->getItem (s)->setAsBool (s % 2 == 1);
                slices->notifyListeners (false);
            }
            else
            {
                e.setDouble (i, "beginLoopFraction", 0.2);
                e.setDouble (i, "endLoopFraction", 0.8);
            }
            e.setDouble (i, "intonix.pitchCorrectFactor", 1.0);
            ASSERT_TRUE (e.load (i, toneLoop ().getFullPathName ()));
        }
        e.engine->getAudioSource ()->prepareToPlay (LoopPlayer::block, pipelineRate);
        player.prepared = true;
        for (int i = 0; i < (int)cases.size (); ++i)
            e.loopParam (i, "intonix.isEnabled")->getValue ()->setAsBool (true);
        ASSERT_TRUE (pumpMessagesUntil (
            [&]
            {
                for (int i = 0; i < (int)cases.size (); ++i)
                    if (!e.engine->getLoop (i)->isProcessingEnabled ())
                        return false;
                return true;
            }));

        const double pass = twoBars * 120.0 / bpm;
        for (int i = 0; i < (int)cases.size (); ++i)
        {
            const auto& c = cases[(size_t)i];
            SCOPED_TRACE (juce::String (c.reversedEighths ? "odd eighths reversed" : "range 0.2 to 0.8") +
                          ", pitch " + juce::String (c.pitch) + " at " + juce::String (bpm) + " bpm");
            // Past the range's join; past four reversed slices and their joins.
            const int frames = (int)((c.reversedEighths ? 0.55 : 0.7) * pass);
            const auto played = player.play (i, frames);
            const auto [rise, dip] = worstRiseAndDip (played);
            EXPECT_LE (rise, 1.0) << "a window louder than both sides";
            EXPECT_LE (dip, 1.0) << "a window quieter than both sides";
            // The correction is on: the tone sounds at the grid's pitch.
            const double corrected = 440.0 * std::pow (2.0, c.pitch / 12.0);
            EXPECT_NEAR (cents (measureFrequency (played.data (), (int)pipelineRate / 4,
                                                  (int)pipelineRate, pipelineRate),
                                corrected),
                         0.0, 3.0);
        }
    }
}
} // namespace intonixJoinLevelTest
} // namespace sonivo::test
