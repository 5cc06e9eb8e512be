#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CPSOLAAnalysisIf.h"
#include "dsp/psola/CPSOLASynthesisV3.h"
#include "dsp/psola/CPitchMarksIf.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
using PSOLASynthForDurmixProV3::CPSOLASynthesis;
using PSOLASynthForDurmixProV3::CPSOLASynthesisIf;

std::vector<float> periodicWave (double period, int frames)
{
    std::vector<float> x (static_cast<std::size_t> (frames));
    for (int i = 0; i < frames; ++i)
    {
        const double ph = 2.0 * pi * i / period;
        x[static_cast<std::size_t> (i)] =
            static_cast<float> (0.3 * std::sin (ph) + 0.15 * std::sin (2.0 * ph + 0.5) + 0.1 * std::sin (3.0 * ph + 1.0));
    }
    return x;
}

/** Analysis, mark list and synthesis driven the way an engine drives them: every block the
    analysis and the synthesis receive the same input frames. */
struct PsolaPipe
{
    CPitchMarksIf* marks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
    CPSOLASynthesisIf* synthesis = nullptr;
    int block;

    explicit PsolaPipe (int blockSize, int channels = 1) : block (blockSize)
    {
        EXPECT_EQ (CPitchMarksIf::CreateInstance (marks), 0);
        EXPECT_EQ (marks->allocate (2048), 0);
        EXPECT_EQ (CPSOLAAnalysisIf::CreateInstance (analysis, marks, -1, channels, false, 1, 44100.0f, 0), 0);
        EXPECT_EQ (CPSOLASynthesisIf::CreateInstance (synthesis, marks, blockSize, channels, 0, 44100.0f), 0);
        synthesis->setTransientThreshold (0.7f);
        synthesis->setStartPosition (0);
    }
    ~PsolaPipe()
    {
        delete synthesis;
        delete analysis;
        delete marks;
    }

    std::vector<float> run (const std::vector<float>& x, int inPerBlock, int lead = 2048)
    {
        std::vector<float> out;
        out.reserve (x.size() * 4 + 4096);
        runInto (out, x, inPerBlock, lead);
        return out;
    }

    /** Runs mono x through and appends the delivered output to out (reserved by the caller,
        so the run itself allocates nothing). inPerBlock input frames per call. */
    void runInto (std::vector<float>& out, const std::vector<float>& x, int inPerBlock, int lead = 2048)
    {
        float blockData[1024];
        std::size_t pos = 0;
        auto feed = [&] (int n)
        {
            n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (n), x.size() - pos));
            float* in[1] = { const_cast<float*> (x.data() + pos) };
            EXPECT_EQ (analysis->analyse (in, n), 0);
            pos += static_cast<std::size_t> (n);
            float* o[1] = { blockData };
            const int status = synthesis->process (in, n, o);
            EXPECT_TRUE (status == 0 || status == -1);
            if (status == 0)
                out.insert (out.end(), blockData, blockData + block);
        };
        feed (lead);
        while (pos < x.size())
            feed (inPerBlock);
    }
};

/** Period of x (lag of the autocorrelation maximum in [minLag, maxLag]). */
int dominantPeriod (const std::vector<float>& x, std::size_t from, std::size_t to, int minLag, int maxLag)
{
    int best = minLag;
    double bestValue = -1e30;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double acc = 0.0;
        for (std::size_t i = from; i + static_cast<std::size_t> (lag) < to; ++i)
            acc += static_cast<double> (x[i]) * x[i + static_cast<std::size_t> (lag)];
        if (acc > bestValue)
        {
            bestValue = acc;
            best = lag;
        }
    }
    return best;
}
} // namespace

TEST (PsolaSynthesis, UnityFactorsReproduceThePeriodicInput)
{
    for (double period : { 100.0, 147.0, 93.7 })
    {
        SCOPED_TRACE (period);
        PsolaPipe pipe (128);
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
        PsolaPipe pipe (128);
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
        PsolaPipe pipe (128);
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

TEST (PsolaSynthesis, ProcessAllocatesNothingAndRefusesInputBeyondItsCapacity)
{
    PsolaPipe pipe (128);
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
    auto* concrete = dynamic_cast<CPSOLASynthesis*> (pipe.synthesis);
    ASSERT_NE (concrete, nullptr);
    EXPECT_EQ (concrete->getInputCapacity(), 131072);
    std::vector<float> huge (static_cast<std::size_t> (concrete->getInputCapacity() + 1), 0.1f);
    float* in[1] = { huge.data() };
    std::vector<float> block (128, 7.0f);
    float* out[1] = { block.data() };
    sonivo::test::dsp::RealtimeAllocationCounter counter;
    EXPECT_EQ (pipe.synthesis->process (in, static_cast<int> (huge.size()), out), tvnfErrConfig);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (block[0], 7.0f);
}

TEST (PsolaSynthesis, WithoutMarksAheadNoGrainIsMade)
{
    CPitchMarksIf* marks = nullptr;
    ASSERT_EQ (CPitchMarksIf::CreateInstance (marks), 0);
    std::unique_ptr<CPitchMarksIf> ownedMarks (marks);
    ASSERT_EQ (marks->allocate (16), 0);
    CPSOLASynthesisIf* s = nullptr;
    EXPECT_EQ (CPSOLASynthesisIf::CreateInstance (s, nullptr, 64, 1, 0, 44100.0f), tvnfErrArgument);
    ASSERT_EQ (CPSOLASynthesisIf::CreateInstance (s, marks, 64, 1, 0, 44100.0f), 0);
    std::unique_ptr<CPSOLASynthesisIf> owned (s);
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
