#include "audiokit/intonix/IntonixUnit.h"
#include "tests/audiokit/IntonixTestSupport.h"

#include <gtest/gtest.h>

using namespace tvnControllableAudio;
using sonivo::test::FakeIntonixLog;
using sonivo::test::FakeIntonixScope;

namespace
{
const tarvon::ProcessingSetup setup44 (44100.0f, 128);
}

TEST (IntonixUnit, AnUnconfiguredUnitProcessesNothingAndLeavesTheOutput)
{
    FakeIntonixScope fake;
    IntonixUnit unit;
    juce::AudioBuffer<float> in (2, 128), out (2, 128);
    in.clear ();
    out.clear ();
    // A marker in the output: it would be lost if the unit cleared or copied anything without an
    // engine.
    out.setSample (0, 5, 0.75f);
    juce::AudioSourceChannelInfo input (&in, 0, 128), output (&out, 0, 128);
    EXPECT_EQ (unit.processBlock (input, output), 0);
    EXPECT_EQ (output.numSamples, 128);
    EXPECT_EQ (out.getSample (0, 5), 0.75f);
    EXPECT_EQ (FakeIntonixLog::get ().created, 0);
}

TEST (IntonixUnit, ConfigureRetiresOneInstanceAndDisposesTheOneBefore)
{
    FakeIntonixScope fake;
    auto& log = FakeIntonixLog::get ();
    {
        // The unit has a scope of its own, so that its destructor has run before the last count is
        // checked.
        IntonixUnit unit;
        unit.configure (setup44, {});
        auto* first = unit.getActiveInstance ();
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (unit.getRetiredInstance (), nullptr);

        unit.configure (setup44, {});
        auto* second = unit.getActiveInstance ();
        EXPECT_NE (second, first);
        // The replaced instance is kept alive for one more configure, so a pointer taken before
        // this call remains valid until the next one.
        EXPECT_EQ (unit.getRetiredInstance (), first);
        EXPECT_EQ (log.destroyed, 0);

        unit.configure (setup44, {});
        EXPECT_EQ (unit.getRetiredInstance (), second);
        EXPECT_EQ (log.destroyed, 1) << "the third configure disposes the first instance";
        EXPECT_EQ (log.created, 3);
    }
    EXPECT_EQ (log.destroyed, 3) << "the destructor disposes the active and the retired instance";
}

TEST (IntonixUnit, ARefusedSampleRateKeepsTheOldInstance)
{
    FakeIntonixScope fake;
    IntonixUnit unit;
    unit.configure (setup44, {});
    auto* kept = unit.getActiveInstance ();
    // One below the lowest rate the engine accepts. The setup still takes the new rate, so
    // getSetup may name a rate that the active instance was not made for.
    unit.configure (tarvon::ProcessingSetup (11024.0f, 128), {});
    EXPECT_EQ (unit.getActiveInstance (), kept);
    EXPECT_EQ (FakeIntonixLog::get ().created, 1);
    EXPECT_EQ (unit.getSetup ().sampleRate, 11024.0f);
}

TEST (IntonixUnit, ConfigureClearsAPendingReset)
{
    FakeIntonixScope fake;
    IntonixUnit unit;
    unit.requestReset ();
    EXPECT_TRUE (unit.resetRequested.load ());
    unit.configure (setup44, {});
    // The request was meant for the state before configure, and the new instance starts out empty.
    EXPECT_FALSE (unit.resetRequested.load ());
    unit.requestReset ();
    EXPECT_EQ (unit.takePendingReset (), unit.getActiveInstance ());
    EXPECT_FALSE (unit.resetRequested.load ());
    // Exactly one reset reaches an engine, the one made by takePendingReset, which also returns
    // the instance it reset; configure dropped the earlier request without a reset.
    EXPECT_EQ (FakeIntonixLog::get ().resets, 1);
}

TEST (IntonixUnit, ProcessWritesAtBothStartsAndReportsTheProducedCount)
{
    FakeIntonixScope fake;
    FakeIntonixLog::get ().latency = 0;
    IntonixUnit unit;
    unit.configure (setup44, {});
    auto* engine = unit.getActiveInstance ();
    // Without latency the engine asks for just its block, 64 + 0 - 0 = 64; with the usual 256 it
    // would ask for 320.
    ASSERT_EQ (engine->setBlockSize (64), 64);
    juce::AudioBuffer<float> in (2, 200), out (2, 300);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 200; ++i)
            in.setSample (c, i, (float)(i + 1000 * c));
    out.clear ();
    juce::AudioSourceChannelInfo input (&in, 10, 64), output (&out, 100, 128);
    EXPECT_EQ (unit.processBlock (input, output), 64);
    // The room offered was 128 frames, and the unit cuts the count to the 64 produced.
    EXPECT_EQ (output.numSamples, 64);
    EXPECT_EQ (out.getSample (0, 99), 0.0f);
    EXPECT_EQ (out.getSample (0, 100), 10.0f);
    // Input frame 10 goes to output frame 100, so the last one, 10 + 63 = 73, goes to 163; on
    // channel 1 it holds 73 + 1000. Frames 99 and 164 lie just outside and must stay zero.
    EXPECT_EQ (out.getSample (1, 163), 1073.0f);
    EXPECT_EQ (out.getSample (0, 164), 0.0f);
}

TEST (IntonixUnit, TheRealEngineIsTheDefaultFactory)
{
    // No FakeIntonixScope here, so the unit uses the factory it has by default.
    IntonixUnit unit;
    unit.configure (setup44, {});
    ASSERT_NE (unit.getActiveInstance (), nullptr);
    EXPECT_EQ (unit.getActiveInstance ()->getLatency (), 6656);
    IntonixUnit refused;
    refused.configure (tarvon::ProcessingSetup (11024.0f, 128), {});
    EXPECT_EQ (refused.getActiveInstance (), nullptr);
}
