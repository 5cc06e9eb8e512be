#include "tests/engine/LoopTimeTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sonivo::test;

namespace
{
constexpr int envelopeSampleFrames = 4096;

/** A loop over a 4096-frame position ramp with the given attack and release. */
struct EnvelopeFixture : ::testing::Test
{
    void build (int attack, int release)
    {
        loop = new TimeLoop (snap, envelopeSampleFrames);
        loop->envelope->envelopeAttack.value.set (attack);
        loop->envelope->envelopeRelease.value.set (release);
    }
    /** The ramp's value at frame i: what the loop outputs at full level. */
    static float at (int i) { return (float)i / (float)envelopeSampleFrames; }

    /** 16 frames of the envelope rendered as for a cross-fade, over a cleared block. */
    juce::AudioBuffer<float> renderForCrossfade ()
    {
        juce::AudioBuffer<float> block (2, 16);
        for (int c = 0; c < 2; ++c)
            block.clear (c, 0, 16); // zeros without marking the buffer cleared
        loop->envelope->crossfadeRendering = true;
        loop->envelope->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 16));
        loop->envelope->crossfadeRendering = false;
        return block;
    }

    SnapFactoryAdapter snap;
    TimeLoop::Ptr loop;
};
} // namespace

TEST_F (EnvelopeFixture, TheAttackRampsBySampleExactStepsWhateverTheBlockSize)
{
    for (int block : {64, 8, 5})
    {
        SCOPED_TRACE (block);
        build (16, 220);
        LoopRun run (*loop, block);
        loop->setTrigger (true);
        run.render (64 / block + 1);
        for (int i = 0; i < 64; ++i)
        {
            const float gain = i < 16 ? (float)i / 16.0f : 1.0f;
            ASSERT_FLOAT_EQ (run.out[(size_t)i], at (i) * gain) << i;
        }
        EXPECT_FLOAT_EQ (loop->envelope->getEnvelopeLevel (), 1.0f);
    }

    build (0, 220);
    LoopRun run (*loop, 32);
    loop->setTrigger (true);
    run.render (1);
    for (int i = 0; i < 32; ++i)
        ASSERT_FLOAT_EQ (run.out[(size_t)i], at (i)) << i;
}

TEST_F (EnvelopeFixture, TheReleaseRampsFromTheLevelReachedAndThenStops)
{
    struct Case
    {
        int attack, block, framesBeforeOff;
        float level;
    };
    // Off 100 frames into a 16-frame attack: from full level; off half-way through a
    // 64-frame attack: from half level.
    for (const auto& c : {Case{16, 4, 100, 1.0f}, Case{64, 16, 32, 0.5f}})
    {
        SCOPED_TRACE (c.attack);
        const int release = 64;
        build (c.attack, release);
        LoopRun run (*loop, c.block);
        loop->setTrigger (true);
        run.render (c.framesBeforeOff / c.block);
        loop->setTrigger (false);
        EXPECT_TRUE (loop->isPlaying ()); // until the loop's next block
        run.render (release / c.block + 1);

        EXPECT_FLOAT_EQ (loop->envelope->getEnvelopeLevel (), c.level);
        const int off = c.framesBeforeOff;
        // The last release block is silenced with the stop; every frame before it ramps.
        for (int k = 0; k < release - c.block; ++k)
        {
            const float gain = (float)(1.0 - (double)k / release) * c.level;
            ASSERT_FLOAT_EQ (run.out[(size_t)(off + k)], at (off + k) * gain) << k;
        }
        EXPECT_FALSE (loop->isPlaying ());
        EXPECT_EQ (loop->envelope->getReleaseStart (), -1);
        EXPECT_EQ (loop->envelope->getReleaseLevel (), 0.0f);
        // Parked at the begin.
        EXPECT_EQ (loop->readPosition (), 0);
    }
}

TEST_F (EnvelopeFixture, AReleaseOfZeroSilencesAndStopsInTheBlockAfterTheNoteOff)
{
    build (0, 0);
    LoopRun run (*loop, 32);
    loop->setTrigger (true);
    run.render (2);
    loop->setTrigger (false);
    run.render (1);
    EXPECT_FALSE (loop->isPlaying ());
    for (size_t i = 64; i < run.out.size (); ++i)
        ASSERT_EQ (run.out[i], 0.0f) << i;
    EXPECT_FLOAT_EQ (run.out[63], at (63));
}

TEST_F (EnvelopeFixture, ANoteOnDuringTheReleaseRestartsFromTheLoopBegin)
{
    build (0, 2000);
    loop->endOfLoop->beginLoopFraction.value.set (0.25);
    LoopRun run (*loop, 32);
    loop->setTrigger (true);
    run.render (10);
    loop->setTrigger (false);
    run.render (2);
    EXPECT_TRUE (loop->isPlaying ());
    EXPECT_EQ (loop->crossfadeSkips, 0);

    loop->setTrigger (true);
    run.render (1);
    const int first = 12 * 32;
    const int begin = envelopeSampleFrames / 4;
    // Full level again, from the begin.
    EXPECT_FLOAT_EQ (run.out[(size_t)first], at (begin));
    EXPECT_FLOAT_EQ (run.out[(size_t)first + 31], at (begin + 31));
    EXPECT_EQ (loop->envelope->getReleaseStart (), -1);
    EXPECT_EQ (loop->retriggerPending ().load (), 0);
    // The restart's event is rendered without its cross-fade.
    EXPECT_EQ (loop->crossfadeSkips, 1);
    EXPECT_TRUE (loop->requestSeen.load ());
}

TEST_F (EnvelopeFixture, ACrossfadeRenderAppliesOneGainAndChangesNothing)
{
    build (64, 64);
    LoopRun run (*loop, 16);
    loop->setTrigger (true);
    run.render (2); // 32 frames into the attack
    const float level = loop->envelope->getEnvelopeLevel ();
    const auto block = renderForCrossfade ();
    const int readAt = loop->readPosition () - 16;
    for (int i = 0; i < 16; ++i)
        ASSERT_FLOAT_EQ (block.getSample (0, i), at (readAt + i) * 0.5f) << i;
    EXPECT_EQ (loop->envelope->getEnvelopeLevel (), level);
}

TEST_F (EnvelopeFixture, ItCallsACrossfadeRenderSilentExactlyWhenThatRenderGivesOnlyZeros)
{
    // The chain leaves out the pre-render of an event when the envelope says it is silent:
    // the answer must match what the render would have given, or a fade would change.
    struct Case
    {
        const char* state;
        int attack, blocksPlayed;
        bool noteOn, noteOff, silent;
    };
    for (const Case c : {Case{"stopped", 64, 0, false, false, true},
                         Case{"note-on taken, nothing played yet", 64, 0, true, false, true},
                         Case{"16 frames into the attack", 64, 1, true, false, false},
                         Case{"note-on without attack", 0, 0, true, false, false},
                         Case{"releasing", 16, 2, true, true, false}})
    {
        SCOPED_TRACE (c.state);
        build (c.attack, 64);
        LoopRun run (*loop, 16);
        if (c.noteOn)
        {
            loop->setTrigger (true);
            loop->envelope->processTriggerChanges ();
        }
        run.render (c.blocksPlayed);
        if (c.noteOff)
        {
            loop->setTrigger (false);
            run.render (1);
        }
        EXPECT_EQ (loop->envelope->rendersSilenceForCrossfade (), c.silent);

        const auto block = renderForCrossfade ();
        bool allZero = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 16; ++i)
                allZero = allZero && block.getSample (ch, i) == 0.0f;
        EXPECT_EQ (allZero, c.silent);
    }
}

TEST_F (EnvelopeFixture, NoteOnAndOffAndTheReleaseAllocateNothing)
{
    build (16, 64);
    LoopRun run (*loop, 32);
    run.out.reserve (32 * 100);
    loop->setTrigger (true);
    run.render (4);
    loop->setTrigger (false);
    run.render (4);

    AllocationCounter counter;
    for (int round = 0; round < 4; ++round)
    {
        loop->trigger.direct->store (true);
        loop->envelope->parameterChanged (loop->trigger.def);
        run.render (4);
        loop->trigger.direct->store (false);
        loop->envelope->parameterChanged (loop->trigger.def);
        run.render (4);
    }
    EXPECT_EQ (counter.count (), 0u);
}

TEST_F (EnvelopeFixture, TriggerWritesFromAnotherThreadTakeEffectOnTheAudioThreadAtTheNextBlock)
{
    build (16, 64);
    LoopRun run (*loop, 32);
    run.out.reserve (32 * 3000);

    // Nothing happens on the writing thread itself.
    loop->setTrigger (true);
    EXPECT_FALSE (loop->isPlaying ());
    EXPECT_FALSE (loop->requestSeen.load ());
    run.render (1);
    EXPECT_TRUE (loop->isPlaying ());
    EXPECT_TRUE (loop->requestSeen.load ());

    // A message thread toggles "trigger" while blocks render; the envelope follows on the
    // rendering thread only (checked for races by the thread-sanitizer build).
    std::atomic<bool> done{false};
    std::thread writer (
        [&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                loop->setTrigger (i % 2 == 0);
                std::this_thread::yield ();
            }
            loop->setTrigger (true);
            done = true;
        });
    while (!done)
        run.render (1);
    writer.join ();
    run.render (1);
    // The writer's last write is "on", but a retrigger still pending from its "off" before
    // clears "trigger" without a report in the loop's next block when the two meet. The
    // engine then applies the request again (it still holds "on"); this loop has no engine,
    // so the test does what the engine's next block would.
    if (!loop->trigger.direct->load ())
    {
        loop->setTrigger (true);
        run.render (1);
    }
    EXPECT_TRUE (loop->isPlaying ());
    EXPECT_TRUE (loop->requestSeen.load ());
    EXPECT_EQ (loop->envelope->getReleaseStart (), -1);
    for (float v : run.out)
        ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
}
