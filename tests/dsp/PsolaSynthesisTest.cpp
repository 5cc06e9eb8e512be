#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CPitchMarksIf.h"
#include "tests/dsp/DspTestSupport.h"
#include "tests/dsp/PsolaTestSupport.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_psola_synthesis_test
{
using namespace sonivo::test::psola;
using sonivo::test::dsp::centsBetween;
using sonivo::test::dsp::stretchPi;
using sonivo::test::dsp::toneFrequency;

namespace
{
using SecondGenerationPipe = PsolaPipe<SecondGeneration>;

/** The synthesis tests that hold for both generations alike. */
template <typename Generation>
class PsolaSynthesisOfEachGeneration : public ::testing::Test
{
};
TYPED_TEST_SUITE (PsolaSynthesisOfEachGeneration, BothGenerations);
} // namespace

TYPED_TEST (PsolaSynthesisOfEachGeneration, UnityFactorsReproduceThePeriodicInput)
{
    for (double period : { 100.0, 147.0, 93.7 })
    {
        SCOPED_TRACE (period);
        PsolaPipe<TypeParam> pipe (128);
        pipe.synthesis->setGrainResamplingDisabled (true);
        const auto x = periodicWave (period, 30000);
        const auto y = pipe.run (x, 128);
        ASSERT_GT (y.size(), 20000u);
        double worst = 0.0;
        for (std::size_t i = 256; i < y.size(); ++i)
            worst = std::max (worst, std::fabs (static_cast<double> (y[i]) - x[i]));
        EXPECT_LT (worst, 1e-5);
    }
}

TEST (PsolaSynthesis, StretchKeepsThePeriodAndScalesTheDuration)
{
    for (float s : { 2.0f, 0.5f, 1.5f })
    {
        SCOPED_TRACE (s);
        SecondGenerationPipe pipe (128);
        pipe.synthesis->setGrainResamplingDisabled (true);
        pipe.synthesis->setStretchFactor (s);
        const auto x = periodicWave (100.0, 40000);
        const int perBlock = static_cast<int> (std::ceil (128 / s));
        const auto y = pipe.run (x, perBlock);
        // Output length follows the input consumed: about (input - lead) * s.
        const double expected = (x.size() - 2048) * static_cast<double> (s);
        EXPECT_NEAR (static_cast<double> (y.size()), expected, 0.05 * expected);
        EXPECT_NEAR (dominantPeriod (y, 2000, std::min<std::size_t> (y.size(), 12000), 60, 160), 100, 1);
        // The input position at the start of the output buffer: output delivered / s.
        EXPECT_NEAR (pipe.synthesis->getInputPosition(), y.size() / static_cast<double> (s), 300.0);
    }
}

TEST (PsolaSynthesis, GrainResamplingShiftsThePitch)
{
    struct Case
    {
        float pitch;
        int expectedPeriod;
    };
    for (const Case c : { Case { 2.0f, 50 }, Case { 0.8f, 125 } })
    {
        SCOPED_TRACE (c.pitch);
        SecondGenerationPipe pipe (128);
        pipe.synthesis->setPitchFactor (c.pitch);
        const auto x = periodicWave (100.0, 40000);
        const auto y = pipe.run (x, 128);
        ASSERT_GT (y.size(), 12000u);
        EXPECT_NEAR (dominantPeriod (y, 2000, 12000, 35, 160), c.expectedPeriod, 1);
        float peak = 0.0f;
        for (float v : y)
            peak = std::max (peak, std::fabs (v));
        EXPECT_LT (peak, 1.0f);
        EXPECT_GT (peak, 0.2f);
    }
}

TYPED_TEST (PsolaSynthesisOfEachGeneration, GrainsAreSpacedByThePeriodOverThePitchOnAverage)
{
    // Grains lie whole frames apart, while a period of 101 frames at pitch 2 asks for 50.5:
    // what each grain's rounding leaves over is carried to the next, so that they alternate
    // 50 and 51 and the tone is at twice its frequency, not 17 cents below (every 51).
    const double period = 101.0, hz = 44100.0 / period;
    for (bool resampling : { false, true })
        for (float pitch : { 2.0f, 0.75f, 1.5f })
        {
            SCOPED_TRACE (::testing::Message() << "pitch " << pitch << " resampled " << resampling);
            PsolaPipe<TypeParam> pipe (128);
            pipe.synthesis->setGrainResamplingDisabled (! resampling);
            pipe.synthesis->setPitchFactor (pitch);
            std::vector<float> x (60000);
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = static_cast<float> (0.5 * std::sin (2.0 * stretchPi * i / period));
            const auto y = pipe.run (x, 128);
            ASSERT_GT (y.size(), 30000u);
            const double heard = toneFrequency (y, 4000, 30000, hz * pitch);
            EXPECT_NEAR (centsBetween (heard, hz * pitch), 0.0, 0.2) << heard << " Hz";
        }
}

TYPED_TEST (PsolaSynthesisOfEachGeneration, ProcessAllocatesNothingAndRefusesInputBeyondItsCapacity)
{
    PsolaPipe<TypeParam> pipe (128);
    pipe.synthesis->setGrainResamplingDisabled (true);
    const auto x = periodicWave (120.0, 20000);
    pipe.run (std::vector<float> (x.begin(), x.begin() + 4096), 128);
    {
        std::vector<float> out;
        out.reserve (x.size() * 2);
        sonivo::test::dsp::RealtimeAllocationCounter counter;
        pipe.runInto (out, x, 128, 128);
        EXPECT_EQ (counter.count(), 0u);
        EXPECT_GT (out.size(), 15000u);
    }
    auto* concrete = dynamic_cast<typename TypeParam::Synthesis*> (pipe.synthesis);
    ASSERT_NE (concrete, nullptr);
    EXPECT_EQ (concrete->getInputCapacity(), 131072);
    EXPECT_EQ (concrete->getGuard(), 8192);
    std::vector<float> huge (static_cast<std::size_t> (concrete->getInputCapacity() + 1), 0.1f);
    float* in[1] = { huge.data() };
    std::vector<float> block (128, 7.0f);
    float* out[1] = { block.data() };
    sonivo::test::dsp::RealtimeAllocationCounter counter;
    EXPECT_EQ (pipe.synthesis->process (in, static_cast<int> (huge.size()), out), tvnfErrConfig);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (block[0], 7.0f);
}

TYPED_TEST (PsolaSynthesisOfEachGeneration, WithoutMarksAheadNoGrainIsMade)
{
    CPitchMarksIf* marks = nullptr;
    ASSERT_EQ (CPitchMarksIf::CreateInstance (marks), 0);
    std::unique_ptr<CPitchMarksIf> ownedMarks (marks);
    ASSERT_EQ (marks->allocate (16), 0);
    typename TypeParam::SynthesisIf* s = nullptr;
    EXPECT_EQ (TypeParam::create (s, nullptr, 64, 1), tvnfErrArgument);
    EXPECT_EQ (s, nullptr);
    ASSERT_EQ (TypeParam::create (s, marks, 64, 1), 0);
    std::unique_ptr<typename TypeParam::SynthesisIf> owned (s);
    EXPECT_EQ (s->getInputFramesNeeded(), -1);
    marks->addMark (0, 12, 0, 0, 0);
    marks->addMark (100, 12, 0, 0, 0);
    s->setStartPosition (0);
    EXPECT_GE (s->getInputFramesNeededFor (64), 100);
    std::vector<float> x (64, 0.25f), y (64, 0.0f);
    float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    // Grains at mark 0 and mark 1, and mark 1 once more (the last mark may serve twice):
    // 200 final frames, three blocks, then the marks run out.
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ (s->process (in, 64, out), 0) << call;
    y.assign (64, 9.0f);
    EXPECT_EQ (s->process (in, 64, out), -1);
    EXPECT_EQ (y[0], 9.0f);
}

/** Marks every 100 frames; the last one may serve twice. A block that the marks cover needs
    the input up to its last grain's end; one they do not cover is unknown (-1), not 0, which
    would read as "the input suffices" and starve the next process. */
TYPED_TEST (PsolaSynthesisOfEachGeneration, TheNeedIsUnknownWhileTheMarksEndBeforeTheBlock)
{
    CPitchMarksIf* marks = nullptr;
    ASSERT_EQ (CPitchMarksIf::CreateInstance (marks), 0);
    std::unique_ptr<CPitchMarksIf> ownedMarks (marks);
    ASSERT_EQ (marks->allocate (64), 0);
    typename TypeParam::SynthesisIf* raw = nullptr;
    ASSERT_EQ (TypeParam::create (raw, marks, 64, 1), 0);
    std::unique_ptr<typename TypeParam::SynthesisIf> s (raw);
    EXPECT_EQ (s->getInputFramesNeeded(), -1) << "no marks";
    struct Case
    {
        int marksAt100, block;
        float stretch;
        int need;
    };
    // At stretch 0.5 the read position moves 200 frames a grain: past the last of three
    // marks before the block is full, which is as unknown as marks that end too soon.
    const Case cases[] = {
        { 2, 64, 1.0f, 200 }, { 2, 256, 1.0f, -1 }, { 4, 256, 1.0f, 400 }, { 3, 512, 1.0f, -1 },
        { 7, 512, 1.0f, 700 }, { 3, 128, 0.5f, -1 }, { 5, 128, 0.5f, 600 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.marksAt100 << " marks, block " << c.block
                                           << ", stretch " << c.stretch);
        marks->reset();
        for (int i = 0; i < c.marksAt100; ++i)
            marks->addMark (100 * i, 12.0f, 0.1f, 0.0f, 0.0f);
        s->reset();
        s->setStartPosition (0);
        s->setStretchFactor (c.stretch);
        EXPECT_EQ (s->getInputFramesNeededFor (c.block), c.need);
    }
}
} // namespace dsp_psola_synthesis_test
