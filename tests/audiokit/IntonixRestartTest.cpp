#include "tests/audiokit/IntonixTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tvnControllableAudio;
using namespace sonivo::test;

namespace
{
using Fixture = IntonixChainFixture<>;

/** A chain on the stand-in engine, switched on and played for a few blocks. */
struct Playing : Fixture
{
    Playing ()
    {
        chain->prepareToPlay (128, 44100.0);
        enable ();
        for (int b = 0; b < 4; ++b)
            render (out, 128);
    }

    /** What the owner does when the loop is triggered: the audio starts over. */
    void restart ()
    {
        memory->setNextReadPosition (0);
        chain->requestRestart ();
    }

    void waitForWorkers (int count)
    {
        const auto until = std::chrono::steady_clock::now () + std::chrono::seconds (5);
        while (starter.finished.load () < count && std::chrono::steady_clock::now () < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        pumpMessagesFor (30); // lets any queued parameter report through
    }

    int audioThreadProcessCalls ()
    {
        return FakeIntonixLog::get ().processCallsOn (std::this_thread::get_id ());
    }

    void expectStart (const juce::AudioBuffer<float>& block, int first, int start = 0)
    {
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (block.getSample (0, start + i), sampleAt (first + i)) << i;
    }

    FakeIntonixScope fake;
    juce::AudioBuffer<float> out{2, 128};
};
} // namespace

TEST (IntonixRestart, ASecondRestartOfTheSameAudioCopiesTheWorkersBlock)
{
    Playing p;
    // The meter's chroma output changes meanwhile: it does not shape the input.
    FakeIntonixLog::get ().weights.fill (10.0f);
    EXPECT_EQ (p.chain->getCurrentUnit (), 0);
    p.restart ();
    p.render (p.out, 128);
    p.expectStart (p.out, 0);
    EXPECT_EQ (p.chain->getCurrentUnit (), 1);
    p.waitForWorkers (1);
    for (int b = 0; b < 3; ++b)
        p.render (p.out, 128);
    pumpMessagesFor (30);
    EXPECT_GT (p.param ("intonix.chroma")->getValueList ()->getItem (5)->getAsDouble (), 0.0);

    p.restart ();
    const int before = p.audioThreadProcessCalls ();
    p.render (p.out, 128);
    EXPECT_EQ (p.audioThreadProcessCalls (), before) << "no engine processed on the audio thread";
    p.expectStart (p.out, 0);
    EXPECT_EQ (p.chain->getCurrentUnit (), 0);
    EXPECT_EQ (p.starter.started.load (), 2);

    // The unit the worker prepared carries on seamlessly.
    for (int b = 1; b < 6; ++b)
    {
        p.render (p.out, 128);
        p.expectStart (p.out, 128 * b);
    }
}

TEST (IntonixRestart, AnInputParameterChangedSinceTheWorkerMakesTheAudioThreadRecompute)
{
    for (const char* changed : {"intonix.sensitivityFactor", "sourceLooping"})
    {
        SCOPED_TRACE (changed);
        Playing p;
        p.restart ();
        p.render (p.out, 128);
        p.waitForWorkers (1);
        p.set (changed, p.get (changed) > 0.5 ? 0.0 : 1.0);
        pumpMessagesFor (50);

        p.restart ();
        const int before = p.audioThreadProcessCalls ();
        p.render (p.out, 128);
        EXPECT_EQ (p.audioThreadProcessCalls (), before + 1);
        p.expectStart (p.out, 0);
        EXPECT_EQ (p.chain->getCurrentUnit (), 0);
    }
}

TEST (IntonixRestart, AnUnfinishedWorkerIsWaitedForAndTheBlockRecomputed)
{
    Playing p;
    p.starter.hold ();
    p.restart ();
    p.render (p.out, 128);
    p.render (p.out, 128);
    EXPECT_EQ (p.starter.finished.load (), 0);

    std::thread releaser (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            p.starter.release ();
        });
    p.restart ();
    const int before = p.audioThreadProcessCalls ();
    p.render (p.out, 128);
    releaser.join ();
    // The held worker ran before the block went on (the one this restart started may too).
    EXPECT_GE (p.starter.finished.load (), 1);
    EXPECT_EQ (p.audioThreadProcessCalls (), before + 1);
    p.expectStart (p.out, 0);
}

TEST (IntonixRestart, AReleaseAndTriggerInOneBlockAddTheNewStartFadedIn)
{
    Playing p; // four blocks played: output at 512, the members 256 ahead
    p.chain->armRestart ();
    p.chain->requestRestart ();
    EXPECT_TRUE (p.chain->isRestartPending ());
    p.render (p.out, 128);
    // Old sound at full gain plus the second pass (the members' next input, fed to a reset
    // unit) faded in from 0 by 1/128 per frame.
    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ (p.out.getSample (1, i),
                         Fixture::sampleAt (512 + i) +
                             (float)i / 128.0f * Fixture::sampleAt (896 + i))
            << i;
    EXPECT_FALSE (p.chain->isRestartPending ()) << "the flags are clear afterwards";
    EXPECT_EQ (p.chain->getCurrentUnit (), 1);
    p.render (p.out, 128);
    p.expectStart (p.out, 1024);
}

TEST (IntonixRestart, ATriggerLongAfterAReleaseSwitchesAtTheNextBlockWithTheDryRingEmptied)
{
    Playing p;
    p.chain->armRestart ();
    p.render (p.out, 128);
    EXPECT_GT (p.chain->getDryFramesHeld (), 0);
    p.restart ();
    EXPECT_EQ (p.chain->getDryFramesHeld (), 0);
    p.render (p.out, 128);
    EXPECT_EQ (p.chain->getCurrentUnit (), 1);
    p.expectStart (p.out, 0);
    EXPECT_FALSE (p.chain->isRestartPending ());
}

TEST (IntonixRestart, TheSwitchWritesIntoTheCallersRangeAndKeepsItsBuffer)
{
    for (bool fromWorker : {false, true})
    {
        SCOPED_TRACE (fromWorker);
        Playing p;
        if (fromWorker)
        {
            p.restart ();
            p.render (p.out, 128);
            p.waitForWorkers (1);
        }
        juce::AudioBuffer<float> wide (2, 300);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (wide.getWritePointer (c), -1.0f, 300);
        p.restart ();
        p.render (wide, 128, 40);
        EXPECT_EQ (wide.getNumSamples (), 300);
        for (int i : {0, 39, 168, 299})
            EXPECT_EQ (wide.getSample (0, i), -1.0f) << i;
        p.expectStart (wide, 0, 40);
    }
}

TEST (IntonixRestart, WithoutAWorkerThreadTheNextRestartRecomputesOnTheAudioThread)
{
    Playing p;
    p.starter.refuse = true;
    p.restart ();
    p.render (p.out, 128);
    p.expectStart (p.out, 0);
    p.restart ();
    const int before = p.audioThreadProcessCalls ();
    p.render (p.out, 128);
    EXPECT_EQ (p.audioThreadProcessCalls (), before + 1);
    p.expectStart (p.out, 0);
    EXPECT_EQ (p.starter.started.load (), 2);
}

TEST (IntonixRestart, TheParameterPushLeavesARunningWorkersUnitAlone)
{
    Playing p;
    FakeIntonixLog::get ().slow = true;
    p.restart ();
    p.render (p.out, 128);
    for (int b = 0; b < 20; ++b)
    {
        p.set ("intonix.sensitivityFactor", 0.1 + 0.01 * b);
        p.render (p.out, 128);
    }
    p.waitForWorkers (1);
    EXPECT_EQ (FakeIntonixLog::get ().overlaps.load (), 0);
}

TEST (IntonixRestart, SwitchingOffAndOnJoinsTheWorkerAndStartsOverOnUnitZero)
{
    Playing p;
    p.starter.hold ();
    p.restart ();
    p.render (p.out, 128);
    std::thread releaser (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            p.starter.release ();
        });
    p.chain->setIntonixEnabled (false);
    releaser.join ();
    EXPECT_EQ (p.starter.finished.load (), 1);
    EXPECT_FALSE (p.chain->isProcessingEnabled ());
    EXPECT_EQ (p.chain->getDryFramesHeld (), 0);
    p.chain->setIntonixEnabled (true);
    EXPECT_EQ (p.chain->getCurrentUnit (), 0);
    p.memory->setNextReadPosition (0);
    p.render (p.out, 128);
    p.expectStart (p.out, 0);
}

TEST (IntonixRestart, TheDefaultRealtimeWorkerServesTheNextRestart)
{
    // Without the privilege for SCHED_RR the worker runs at its normal priority.
    Playing p;
    p.chain->setWorkerStarter (nullptr);
    p.restart ();
    p.render (p.out, 128);
    const auto until = std::chrono::steady_clock::now () + std::chrono::seconds (5);
    while (FakeIntonixLog::get ().callsSnapshot ().back ().thread == std::this_thread::get_id () &&
           std::chrono::steady_clock::now () < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    pumpMessagesFor (30);
    p.restart ();
    const int before = p.audioThreadProcessCalls ();
    p.render (p.out, 128);
    EXPECT_EQ (p.audioThreadProcessCalls (), before);
    p.expectStart (p.out, 0);
}
