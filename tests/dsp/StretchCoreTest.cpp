// The efficient and the mobile core: hop choice and written-back factors, repeats, freeze,
// drift correction, channel coupling and step counts.

#include "dsp/basics/tvnfHopPair.h"
#include "dsp/stretch/CDurmixEffV3Core.h"
#include "dsp/stretch/CDurmixEffV3mobileCore.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_stretch_core_test
{
using namespace sonivo::test::dsp;

namespace
{
std::unique_ptr<CDurmixCoreBase> makeCore (bool mobile, int channels = 2)
{
    std::unique_ptr<CDurmixCoreBase> core;
    if (mobile)
        core.reset (new CDurmixEffV3mobileCore (channels, 44100.0f, 0.1f));
    else
        core.reset (new CDurmixEffV3Core (channels, 44100.0f, 0.1f));
    EXPECT_EQ (core->init(), 0);
    return core;
}
} // namespace

TEST (StretchCore, FrameSizeFollowsTheSampleRate)
{
    // Halved against the raw table so that 44.1 kHz runs with 2048-frame frames.
    const std::pair<float, int> cases[] = { { 8000.0f, 1024 }, { 31999.0f, 1024 }, { 44100.0f, 2048 }, { 48000.0f, 2048 },
                                            { 96000.0f, 4096 }, { 192000.0f, 8192 }, { 384000.0f, 16384 } };
    for (const auto& [rate, size] : cases)
    {
        CDurmixEffV3Core core (1, rate, 0.1f);
        EXPECT_EQ (core.getFrameSize(), size) << rate;
        EXPECT_EQ (core.getAnalysisHop(), size / 8) << rate;
    }
}

TEST (StretchCore, HopPairIsTheTablesUnlessAnotherNearByComesNearer)
{
    struct Case
    {
        double ratio;
        int tableHop, frameSize, analysis, synthesis;
    };
    const Case cases[] = {
        { 1.25, 256, 2048, 256, 320 },     // the table's hop gives the ratio exactly
        { 1.2, 256, 2048, 255, 306 },      // 307/256 is 1.1 cents flat: 306/255 is exact
        { 1.1, 1024, 4096, 1021, 1123 },   // the first pair within a quarter cent, from the top
        { 0.998, 256, 2048, 256, 255 },    // nothing nearer down to 224: the nearest pair
        { 5.0 + 1.0 / 41.0, 32, 2048, 40, 201 }, // small hops may grow up to twice the table's
        { 0.1, 256, 2048, 250, 25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.ratio << " from " << c.tableHop);
        const tvnfHopPair pair = tvnfChooseHopPair (c.ratio, c.tableHop, c.frameSize);
        EXPECT_EQ (pair.analysis, c.analysis);
        EXPECT_EQ (pair.synthesis, c.synthesis);
    }
    // A hop grown past the table's keeps the synthesis hop within a quarter frame.
    int grown = 0;
    for (double ratio = 3.2; ratio < 10.0; ratio *= 1.001)
    {
        const tvnfHopPair pair = tvnfChooseHopPair (ratio, 64, 2048);
        if (pair.analysis > 64)
        {
            ++grown;
            EXPECT_LE (pair.synthesis, 512) << ratio;
        }
    }
    EXPECT_GT (grown, 0);
}

TEST (StretchCore, HopChoiceWritesBackTheFactorInUse)
{
    // Both cores take the hop pair nearest the asked ratio among the analysis hops down to
    // 7/8 of their table's (1.2 is 306/255, not the truncated 307/256), the table's own hop
    // when it comes within a quarter cent.
    struct Case
    {
        bool mobile;
        float stretch, pitch;
        bool adjustPitch;
        int analysisHop, synthesisHop, repeats;
        float writtenBack; // the stretch, or the pitch when adjustPitch
    };
    const Case cases[] = {
        { false, 1.2f, 1.0f, false, 255, 306, 1, 1.2f },
        { false, 2.5f, 1.0f, false, 128, 320, 1, 2.5f },
        { false, 2.0f, 2.0f, false, 64, 256, 1, 2.0f },
        { false, 5.5f, 1.0f, false, 32, 176, 1, 5.5f },
        { false, 6.0f, 1.0f, false, 32, 192, 1, 6.0f },
        { false, 8.0f, 1.0f, false, 63, 168, 3, 8.0f },
        { false, 1.0f, 1.1f, true, 250, 275, 1, 1.1f },
        { false, 0.5f, 0.6674f, true, 255, 85, 1, 85.0f / 255.0f / 0.5f },
        { true, 1.2f, 1.0f, false, 510, 612, 1, 1.2f },
        { true, 1.5f, 1.0f, false, 512, 768, 1, 1.5f },
        { true, 2.0f, 1.0f, false, 256, 512, 1, 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.mobile ? "mobile " : "efficient ") << c.stretch << " x " << c.pitch);
        auto core = makeCore (c.mobile);
        float stretch = c.stretch, pitch = c.pitch;
        ASSERT_EQ (core->setStretchPitchFactor (&stretch, &pitch, c.adjustPitch, false), 0);
        EXPECT_EQ (core->getAnalysisHop(), c.analysisHop);
        EXPECT_EQ (core->getSynthesisHop(), c.synthesisHop);
        EXPECT_EQ (core->getCurrentAnalysisHop(), c.analysisHop);
        EXPECT_EQ (core->getRepeatCount(), c.repeats);
        EXPECT_FLOAT_EQ (c.adjustPitch ? pitch : stretch, c.writtenBack);
        EXPECT_FLOAT_EQ (c.adjustPitch ? stretch : pitch, c.adjustPitch ? c.stretch : c.pitch) << "the other stays";
    }
}

TEST (StretchCore, RepeatCountsForLargeFactors)
{
    auto core = makeCore (false);
    const std::pair<float, int> cases[] = { { 1.0f, 1 }, { 6.0f, 1 }, { 6.5f, 2 }, { 7.0f, 2 }, { 8.0f, 3 }, { 12.0f, 5 }, { 24.0f, 7 } };
    for (const auto& [factor, count] : cases)
        EXPECT_EQ (core->getRepeatCountFor (factor), count) << factor;
}

TEST (StretchCore, CombinedFactorBelowTheMinimumChangesNothing)
{
    auto core = makeCore (false);
    float stretch = 1.2f, pitch = 1.0f;
    ASSERT_EQ (core->setStretchPitchFactor (&stretch, &pitch, false, false), 0);
    float low = 0.2f, lowPitch = 0.4f;
    EXPECT_EQ (core->setStretchPitchFactor (&low, &lowPitch, false, false), 2);
    EXPECT_FLOAT_EQ (low, 0.2f);
    EXPECT_EQ (core->getSynthesisHop(), 306);
    EXPECT_FLOAT_EQ (core->getPitchFactor(), 1.0f);
}

TEST (StretchCore, FreezeIsRefusedWhileRepeating)
{
    for (bool mobile : { false, true })
    {
        auto core = makeCore (mobile);
        float stretch = 8.0f, pitch = 1.0f;
        ASSERT_EQ (core->setStretchPitchFactor (&stretch, &pitch, false, false), 0);
        EXPECT_EQ (core->setFreeze (true, true), 5000003);
        EXPECT_FALSE (core->getFreeze());
        EXPECT_FALSE (core->getKeepReadingInput());

        stretch = 1.5f;
        ASSERT_EQ (core->setStretchPitchFactor (&stretch, &pitch, false, false), 0);
        EXPECT_EQ (core->setFreeze (true, true), 0);
        EXPECT_TRUE (core->getFreeze());
        EXPECT_TRUE (core->getKeepReadingInput());
        EXPECT_EQ (core->getRepeatCount(), 2);
        EXPECT_EQ (core->setFreeze (false, true), 0);
        EXPECT_EQ (core->getRepeatCount(), 1);
        EXPECT_FALSE (core->getKeepReadingInput());
    }
}

TEST (StretchCore, DriftCorrectionBendsTheOutputResampling)
{
    auto core = makeCore (false);
    float stretch = 0.8f, pitch = 1.25f; // combined 1.0: synthesis hop 256
    ASSERT_EQ (core->setStretchPitchFactor (&stretch, &pitch, false, false), 0);
    ASSERT_EQ (core->getCurrentSynthesisHop(), 256);
    EXPECT_FLOAT_EQ (core->getDriftCorrectedFactor (0.9), 1.25f) << "under one frame: the plain pitch factor";
    EXPECT_FLOAT_EQ (core->getDriftCorrectedFactor (100.0), 1.25f * 868.0f / 768.0f);
    EXPECT_FLOAT_EQ (core->getDriftCorrectedFactor (-100.0), 1.25f * 668.0f / 768.0f);
    EXPECT_FLOAT_EQ (core->getDriftCorrectedFactor (5000.0), 1.25f * (5000.0f + 6250.0f) / 6250.0f) << "peak 1.25·|d|";
    EXPECT_FLOAT_EQ (core->getDriftCorrectedFactor (100.0), 1.25f * (100.0f + 6250.0f) / 6250.0f) << "the peak is kept";
    core->getDriftCorrectedFactor (0.5);
    EXPECT_FLOAT_EQ (core->getDriftCorrectedFactor (100.0), 1.25f * 868.0f / 768.0f) << "a zero drift clears the peak";
    core->getDriftCorrectedFactor (0.5);
    EXPECT_FLOAT_EQ (core->getDriftCorrectedFactor (-1e9), 0.625f) << "clamped at half the pitch";
}

TEST (StretchCore, StereoCouplingDecodesAOneSidedSignalExactly)
{
    auto core = makeCore (false);
    const int n = core->getSynthesisHop();
    auto right = randomSignal (n, 11, 1.0f);
    std::vector<float> left (static_cast<std::size_t> (n), 0.0f), r = right;
    float* io[2] = { left.data(), r.data() };
    core->encodeChannels (io, n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_FLOAT_EQ (left[static_cast<std::size_t> (i)], 0.4f * right[static_cast<std::size_t> (i)]);
        EXPECT_FLOAT_EQ (r[static_cast<std::size_t> (i)], -0.4f * right[static_cast<std::size_t> (i)]);
    }
    core->decodeChannels (io);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ (left[static_cast<std::size_t> (i)], 0.0f);
        EXPECT_FLOAT_EQ (r[static_cast<std::size_t> (i)], right[static_cast<std::size_t> (i)]);
    }

    // Three channels: each carries the sum of itself and those after it, and comes back.
    auto three = makeCore (false, 3);
    const int m = three->getSynthesisHop();
    std::vector<std::vector<float>> ch = { randomSignal (m, 1), randomSignal (m, 2), randomSignal (m, 3) };
    auto original = ch;
    float* rows[3] = { ch[0].data(), ch[1].data(), ch[2].data() };
    three->encodeChannels (rows, m);
    EXPECT_FLOAT_EQ (ch[0][5], original[0][5] + original[1][5] + original[2][5]);
    three->decodeChannels (rows);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR (ch[static_cast<std::size_t> (c)][5], original[static_cast<std::size_t> (c)][5], 1e-6f);
}

TEST (StretchCore, StepCounts)
{
    for (bool mobile : { false, true })
    {
        auto core = makeCore (mobile);
        EXPECT_EQ (core->getNumStepsNeeded (0), 10) << "one full cycle of 5 steps per channel";
        EXPECT_EQ (core->getNumStepsNeeded (-5), 0);
        EXPECT_EQ (core->getNumStepsNeeded (1), 10);
        float stretch = 1.0f, pitch = 1.0f;
        core->setStretchPitchFactor (&stretch, &pitch, false, false);
        const int hop = core->getCurrentSynthesisHop();
        EXPECT_EQ (core->getNumStepsNeeded (hop + 1), 20) << "two cycles for a little more than one hop";
        EXPECT_EQ (core->getPrimingFrames(), 1024);
        EXPECT_EQ (core->getLatency(), 1024 + CFastResample::delayFrames);
    }
}
} // namespace dsp_stretch_core_test
