#include "tests/audiokit/IntonixTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace tvnControllableAudio;
using namespace sonivo::test;

namespace
{
using Fixture = IntonixChainFixture<>;

/** A chain on the stand-in engine (or the real one), switched on and played for a few
    blocks; its worker is the gated one unless the default is asked for. */
struct Playing : Fixture
{
    explicit Playing (bool defaultWorker = false, bool realEngine = false)
        : Fixture (realEngine ? 1 << 17 : 1 << 16, realEngine ? 330.0 : 0.0)
    {
        if (!realEngine)
            fake = std::make_unique<FakeIntonixScope> ();
        if (defaultWorker)
            chain->setWorkerStarter (nullptr);
        chain->prepareToPlay (128, 44100.0);
        enable ();
        for (int b = 0; b < 4; ++b)
            render (out, 128);
    }

    /** What the owner does when the loop is triggered: the audio starts over (from frame
        `at` of the memory). */
    void restart (int at = 0)
    {
        memory->setNextReadPosition (at);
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
    int audioThreadResets ()
    {
        auto& log = FakeIntonixLog::get ();
        std::lock_guard<std::mutex> g (log.lock);
        return log.resetsOnMainThread;
    }

    void expectStart (const juce::AudioBuffer<float>& block, int first, int start = 0)
    {
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (block.getSample (0, start + i), sampleAt (first + i)) << i;
    }

    std::unique_ptr<FakeIntonixScope> fake;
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
    const int resetsBefore = p.audioThreadResets ();
    p.render (p.out, 128);
    EXPECT_EQ (p.audioThreadProcessCalls (), before) << "no engine processed on the audio thread";
    EXPECT_EQ (p.audioThreadResets (), resetsBefore) << "the worker resets the unit it feeds";
    p.expectStart (p.out, 0);
    EXPECT_EQ (p.chain->getCurrentUnit (), 0);
    p.waitForWorkers (2);
    EXPECT_EQ (p.starter.finished.load (), 2) << "the second restart handed a job over too";
    EXPECT_EQ (p.starter.started.load (), 1) << "one worker serves every restart";

    // The unit the worker prepared carries on seamlessly.
    for (int b = 1; b < 6; ++b)
    {
        p.render (p.out, 128);
        p.expectStart (p.out, 128 * b);
    }
}

TEST (IntonixRestart, ARestartThatStartsOtherwiseThanTheLastGetsABlockOfItsOwn)
{
    // The worker's block is the output of a restart only when the restart starts exactly as
    // the last one did. Copied otherwise, it played the start of the other audio (a note
    // after one that found the loop's sample not there yet began with the silence that one
    // found, 162.5 ms of it) or a block of another length, and the unit the worker left
    // went on from that other start.
    const struct
    {
        const char* what;
        int lastStart, lastPiece, start, piece;
    } cases[] = {
        {"other audio than at the last restart", 0, 128, 5000, 128},
        {"a longer piece than at the last restart", 0, 48, 0, 128},
        {"a shorter piece than at the last restart", 0, 128, 0, 48},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Playing p;
        p.restart (c.lastStart);
        p.render (p.out, c.lastPiece);
        for (int b = 0; b < 3; ++b)
            p.render (p.out, 128);
        p.waitForWorkers (1);

        p.restart (c.start);
        constexpr int blocks = 5;
        juce::AudioBuffer<float> heard (2, c.piece + blocks * 128);
        heard.clear ();
        p.render (heard, c.piece);
        for (int b = 0; b < blocks; ++b)
            p.render (heard, 128, c.piece + b * 128);
        int firstWrong = -1;
        for (int i = 0; i < heard.getNumSamples () && firstWrong < 0; ++i)
            if (heard.getSample (0, i) != Fixture::sampleAt (c.start + i))
                firstWrong = i;
        EXPECT_EQ (firstWrong, -1) << "the restarted audio from its first frame on";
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
    p.chain->setIntonixEnabled (true); // switched on again: no worker can be started
    EXPECT_FALSE (p.chain->hasWorker ());
    EXPECT_TRUE (p.chain->isProcessingEnabled ());
    p.restart ();
    p.render (p.out, 128);
    p.expectStart (p.out, 0);
    p.restart ();
    const int before = p.audioThreadProcessCalls ();
    p.render (p.out, 128);
    EXPECT_EQ (p.audioThreadProcessCalls (), before + 1);
    p.expectStart (p.out, 0);
    EXPECT_EQ (p.starter.started.load (), 2);
    EXPECT_EQ (p.starter.finished.load (), 0);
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
    Playing p (true);
    EXPECT_TRUE (p.chain->hasWorker ());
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

TEST (IntonixRestart, TheWorkerIsStartedWhenTheCorrectionGoesOnAndJoinedWhenItGoesOff)
{
    Playing p;
    EXPECT_TRUE (p.chain->hasWorker ());
    EXPECT_EQ (p.starter.started.load (), 1);
    for (int r = 0; r < 3; ++r)
    {
        p.restart ();
        p.render (p.out, 128);
        p.waitForWorkers (r + 1);
    }
    EXPECT_EQ (p.starter.started.load (), 1) << "restarts start no thread";

    p.param ("intonix.isEnabled")->getValue ()->setAsBool (false);
    pumpMessagesUntil ([&] { return !p.chain->isProcessingEnabled (); }, 300);
    EXPECT_FALSE (p.chain->hasWorker ());
    p.enable ();
    EXPECT_TRUE (p.chain->hasWorker ());
    EXPECT_EQ (p.starter.started.load (), 2);

    // Released, the chain keeps no thread; prepared again, it has one.
    p.chain->releaseResources ();
    EXPECT_FALSE (p.chain->hasWorker ());
    p.chain->prepareToPlay (128, 44100.0);
    EXPECT_TRUE (p.chain->hasWorker ());
    EXPECT_EQ (p.starter.started.load (), 3);
    p.restart ();
    p.render (p.out, 128);
    p.expectStart (p.out, 0);
}

TEST (IntonixRestart, RestartBlocksAllocateNothingOnTheAudioThreadWithTheRealEngine)
{
    // Every restart path: the first (computed on the audio thread), one that copies the
    // worker's block, one recomputed after a parameter change, and a release and trigger
    // within one block. The blocks run on a thread of their own, as on an audio thread: on
    // the message thread the parameter framework posts its reports as messages instead.
    Playing p (false, true);
    juce::AudioBuffer<float> wide (2, 512);
    const auto allocationsOnAudioThread = [&] (const std::function<void ()>& blocks)
    {
        std::size_t count = 0;
        std::thread audio (
            [&]
            {
                AllocationCounter counter;
                blocks ();
                count = counter.count ();
            });
        audio.join ();
        return count;
    };
    const auto restartAndRender = [&] (int frames)
    {
        return allocationsOnAudioThread (
            [&]
            {
                p.restart ();
                p.render (wide, frames);
                p.render (wide, 128);
            });
    };
    EXPECT_EQ (restartAndRender (128), 0u) << "first restart";
    p.waitForWorkers (1);
    EXPECT_EQ (restartAndRender (512), 0u) << "worker's block";
    p.waitForWorkers (2);
    p.set ("intonix.sensitivityFactor", 0.2);
    pumpMessagesFor (50);
    EXPECT_EQ (restartAndRender (128), 0u) << "recomputed";
    p.waitForWorkers (3);
    EXPECT_EQ (allocationsOnAudioThread (
                   [&]
                   {
                       p.chain->armRestart ();
                       p.chain->requestRestart ();
                       p.render (wide, 128);
                       p.render (wide, 128);
                   }),
               0u)
        << "in-block restart";
    p.waitForWorkers (4);
    EXPECT_EQ (p.starter.finished.load (), 4) << "every restart handed a job to the worker";
    EXPECT_EQ (p.starter.started.load (), 1);
}
