// A looping sample rendered for another tempo is a circle, as the sample is: the rendering's
// end runs into its start without a dip or a step, and its downbeat keeps its level. The
// blend that joins the end to the start keeps the level whatever the phase of the two
// renderings it joins. A rendering cached on disk before loops were rendered this way is
// never played for one.

#include "engine/core/LoopSeamBlend.h"
#include "engine/core/SonivoLoopPreRenderChain.h"
#include "engine/core/SonivoLoopPreRenderJob.h"
#include "engine/samples/RawSampleFile.h"
#include "tests/engine/SamplePipelineTestSupport.h"
#include "tests/support/WavFiles.h"

#include <algorithm>
#include <vector>

namespace sonivo::test
{
// Named: the test programs are built in unity files, where the helpers of other files share
// this namespace.
namespace seamTest
{
constexpr int oneBar = 88200; // one bar of 4/4 at 120 bpm
constexpr double toneHz = 441.0;
constexpr int millisecond = 44;

/** One bar at 120 bpm of a steady 441 Hz sine: a whole number of periods, so the loop joins
    itself without a step. Stretched to 100 bpm, 0.4 of a period is left over. */
juce::File toneLoop (const juce::String& name = "Tone_120_j")
{
    return oneBarToneLoop (name, toneHz, 0.35f);
}

/** Two bars at 120 bpm, silent but for a short click on every beat. */
juce::File clickLoop ()
{
    const auto file = pipelineFolder ().getChildFile ("Clik_120_j.wav");
    if (!file.existsAsFile ())
    {
        writeWav (file, sonivo::test::makeClickLoopAudio ());
    }
    return file;
}

/** A rendering as the loop plays it, pass after pass: frame i of the endless repetition. */
struct Circle
{
    float at (int i) const
    {
        const int n = audio.getNumSamples ();
        return audio.getSample (0, ((i % n) + n) % n);
    }
    /** Energy in decibels of frames [from, to). */
    double energyDb (int from, int to) const
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double)at (i) * at (i);
        return 10.0 * std::log10 (sum + 1.0e-20);
    }

    const juce::AudioBuffer<float>& audio;
};

struct LevelRange
{
    double quietest = 1000.0, loudest = -1000.0;
};

/** The quietest and loudest 1-ms stretch centred from `from` to `to`, every 4 frames. */
LevelRange levels (const Circle& circle, int from, int to)
{
    LevelRange range;
    for (int centre = from; centre <= to; centre += 4)
    {
        const double db = circle.energyDb (centre - millisecond / 2, centre + millisecond / 2);
        range.quietest = std::min (range.quietest, db);
        range.loudest = std::max (range.loudest, db);
    }
    return range;
}

/** The largest step from one frame to the next over frames [from, to). */
float largestStep (const Circle& circle, int from, int to)
{
    float step = 0.0f;
    for (int i = from; i < to; ++i)
        step = std::max (step, std::abs (circle.at (i) - circle.at (i - 1)));
    return step;
}

class LoopSeam : public ::testing::Test
{
protected:
    void setTempo (double bpm)
    {
        e.param ("master.outputBpm")->getValue ()->setAsDouble (bpm);
        e.param ("master.masterBpm")->getValue ()->setAsDouble (bpm);
    }
    /** Loads the file into the loop with the stretch mode and waits for its rendering. */
    PreparedSample::Ptr render (int loop, const juce::File& file, const char* mode)
    {
        e.loopParam (loop, "durmixProcMode")->getValue ()->setFromString (mode);
        e.loopParam (loop, "adjusting")->getValue ()->setAsBool (true);
        EXPECT_TRUE (e.load (loop, file.getFullPathName ()));
        auto sample = e.source (loop).getCurrentSample ();
        EXPECT_NE (sample, nullptr);
        if (sample != nullptr)
        {
            EXPECT_TRUE (isRenderedSampleKey (sample->key));
        }
        return sample;
    }

    PipelineEngine e;
};

TEST (LoopSeamBlend, TheLevelHoldsWhateverThePhaseBetweenTheTwoRenderings)
{
    // Rows: how far the fading-in rendering lies ahead in phase, in periods, and whether the
    // level holds (within 1 dB) or only stays below the louder of the two (antiphase).
    const struct
    {
        double offset;
        bool levelHolds;
    } rows[] = {{0.0, true}, {0.2, true}, {0.3, true}, {0.4, true}, {0.45, true}, {0.5, false}};
    constexpr int frames = 8000, blend = 2048, period = 100; // 441 Hz
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.offset);
        juce::AudioBuffer<float> rendering (2, frames), before (2, blend);
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < frames; ++i)
                rendering.setSample (
                    c, i, 0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * i / period));
            for (int i = 0; i < blend; ++i)
                before.setSample (
                    c, i,
                    0.5f * (float)std::sin (juce::MathConstants<double>::twoPi *
                                            (frames - blend + i + row.offset * period) / period));
        }
        const auto unblended = rendering;
        blendLoopSeam (rendering, before);

        // Untouched before the blend, and the blend ends on the frame that ran into the
        // rendering's first.
        for (int i = 0; i < frames - blend; i += 97)
            ASSERT_EQ (rendering.getSample (1, i), unblended.getSample (1, i)) << i;
        EXPECT_FLOAT_EQ (rendering.getSample (0, frames - 1), before.getSample (0, blend - 1));
        // The peak of every period through the blend.
        for (int from = frames - blend; from + period <= frames; from += period)
        {
            const float peak = rendering.getMagnitude (0, from, period);
            if (row.levelHolds)
                EXPECT_NEAR (juce::Decibels::gainToDecibels (peak / 0.5f), 0.0, 1.0) << from;
            else
                EXPECT_LE (peak, 0.5f * 1.001f) << from; // never louder than the two
        }
    }

    // A phase that drifts through the blend (a pitch or formant shift does not keep it):
    // from in phase to antiphase and back, or in phase to a quarter period, the level holds
    // where they come into phase as where they leave it.
    for (const double drift : {1.0, 0.25, -0.5})
    {
        SCOPED_TRACE ("drift " + juce::String (drift) + " periods");
        juce::AudioBuffer<float> rendering (1, frames), before (1, blend);
        double phase = 0.0;
        for (int i = 0; i < frames; ++i)
            rendering.setSample (
                0, i, 0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * i / period));
        for (int i = 0; i < blend; ++i)
        {
            before.setSample (0, i,
                              0.5f * (float)std::sin (juce::MathConstants<double>::twoPi *
                                                      ((frames - blend + i) / (double)period +
                                                       phase)));
            phase += drift / blend;
        }
        blendLoopSeam (rendering, before);
        for (int from = frames - blend; from + period <= frames; from += period)
        {
            const float peak = rendering.getMagnitude (0, from, period);
            EXPECT_LE (peak, 0.5f * 1.12f) << from; // at most 1 dB above the two
            // Only where the two pass through antiphase may it dip.
            const double lag = std::fmod (std::abs (drift) * (from - (frames - blend)) / blend,
                                          1.0);
            if (std::abs (lag - 0.5) > 0.1)
            {
                EXPECT_GE (peak, 0.5f / 1.12f) << from;
            }
        }
    }

    // Uncorrelated renderings of one level (noise) keep it: an equal-power blend.
    juce::Random random (92);
    juce::AudioBuffer<float> noise (1, 8192), other (1, 4096);
    for (int i = 0; i < 8192; ++i)
        noise.setSample (0, i, random.nextFloat () - 0.5f);
    for (int i = 0; i < 4096; ++i)
        other.setSample (0, i, random.nextFloat () - 0.5f);
    const float level = noise.getRMSLevel (0, 0, 4096);
    blendLoopSeam (noise, other);
    for (int from = 4096; from < 8192; from += 512)
        EXPECT_NEAR (juce::Decibels::gainToDecibels (noise.getRMSLevel (0, from, 512) / level), 0.0,
                     1.0)
            << from;
}

TEST_F (LoopSeam, AStretchedToneLoopRunsFromItsLastFrameIntoItsFirstAtItsLevel)
{
    // At 80 and 140 bpm the rendering holds whole periods of the tone; at 100 bpm 0.4 of one
    // is left over, which the blend takes up. The first-generation engine ("Pro", the loops'
    // default) and the second.
    for (const char* mode : {"Pro", "Pro V3"})
        for (const double tempo : {80.0, 100.0, 140.0})
        {
            SCOPED_TRACE (juce::String (mode) + ", " + juce::String (tempo) + " bpm");
            setTempo (tempo);
            const auto sample = render (0, toneLoop (), mode);
            ASSERT_NE (sample, nullptr);
            const Circle circle{*sample->forwardBuffer};
            ASSERT_EQ (circle.audio.getNumSamples (), (int)std::lround (120.0 / tempo * oneBar));

            // The 1-ms level around the loop point, within 1 dB of the range it keeps 20 to
            // 60 ms either side (a 1-ms stretch of 441 Hz varies by 1.2 dB with its phase).
            const auto before = levels (circle, -60 * millisecond, -20 * millisecond),
                       after = levels (circle, 20 * millisecond, 60 * millisecond),
                       around = levels (circle, -10 * millisecond, 10 * millisecond);
            EXPECT_GE (around.quietest, std::min (before.quietest, after.quietest) - 1.0);
            EXPECT_LE (around.loudest, std::max (before.loudest, after.loudest) + 1.0);
            // No step: from the last frame to the first, the tone moves no more than it does
            // from frame to frame anywhere else.
            const float steady = largestStep (circle, 20000, 24000);
            EXPECT_LE (largestStep (circle, -4, 4), 1.1f * steady);
        }
}

TEST_F (LoopSeam, TheDownbeatOfAStretchedLoopIsAsLoudAsItsOtherBeats)
{
    // The energy of each click within 15 ms of its beat, read around the circle: what comes
    // before the first beat is the rendering's end. The second-generation engine keeps its
    // clicks within 0.5 dB of each other; the first lets them vary with their place on its
    // processing grid, so there the first beat is held to the range of the others.
    for (const char* mode : {"Pro V3", "Pro"})
        for (const double tempo : {80.0, 100.0, 140.0})
        {
            SCOPED_TRACE (juce::String (mode) + ", " + juce::String (tempo) + " bpm");
            setTempo (tempo);
            const auto sample = render (1, clickLoop (), mode);
            ASSERT_NE (sample, nullptr);
            const Circle circle{*sample->forwardBuffer};
            const double beat = circle.audio.getNumSamples () / 8.0;
            const int reach = 15 * millisecond;
            std::vector<double> beats;
            for (int b = 0; b < 8; ++b)
            {
                const int at = (int)std::lround (b * beat);
                beats.push_back (circle.energyDb (at - reach, at + reach));
            }
            const auto [quietest, loudest] = std::minmax_element (beats.begin () + 1, beats.end ());
            EXPECT_GE (beats[0], *quietest - 1.0);
            EXPECT_LE (beats[0], *loudest + 1.0);
            if (juce::String (mode) == "Pro V3")
            {
                EXPECT_NEAR (beats[0], beats[4], 1.0);
            }
        }
}

TEST_F (LoopSeam, ARenderingCachedBeforeLoopsWereRenderedAsCirclesIsNeverPlayed)
{
    setTempo (100.0);
    // A file of its own: no rendering of it lies in the disk cache of this test run.
    const auto url = toneLoop ("Tone_120_k").getFullPathName ();
    auto& chain = e.source (2).getPreRenderChain ();
    // The key the same settings had before: the same text without the leading version.
    const auto keyText = chain.makeCacheKey ();
    ASSERT_TRUE (keyText.startsWith (SonivoLoopPreRenderChain::renderingVersion));
    const auto oldKey = makePreparedSampleKey (
        url, keyText.substring ((int)strlen (SonivoLoopPreRenderChain::renderingVersion)));
    // Such a file, as a cache of before held it: the old rendering, faded at both ends
    // (here silence, which the new one is not).
    juce::AudioBuffer<float> silence (2, 105840);
    silence.clear ();
    const auto oldFile = e.manager ().getCacheFile (oldKey);
    ASSERT_TRUE (oldFile.getParentDirectory ().createDirectory ());
    ASSERT_TRUE (RawSampleFile::write (oldFile, silence, silence));

    const int renders = SonivoLoopPreRenderJob::renderCount.load ();
    ASSERT_TRUE (e.load (2, url));
    const auto sample = e.source (2).getCurrentSample ();
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->key, e.renderedKey (2, url));
    EXPECT_NE (sample->key, oldKey);
    EXPECT_EQ (SonivoLoopPreRenderJob::renderCount.load (), renders + 1);
    EXPECT_GT (sample->forwardBuffer->getMagnitude (0, 0, 4410), 0.3f);
    // The old file stays where it was, for the cache's housekeeping to trim by its age.
    EXPECT_TRUE (oldFile.existsAsFile ());
}
} // namespace seamTest
} // namespace sonivo::test
