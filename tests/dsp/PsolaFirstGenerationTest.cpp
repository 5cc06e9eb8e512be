// The first-generation PSOLA synthesis (the Pro engine's high band and the monophonic
// engines).

#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CPSOLAAnalysisIf.h"
#include "dsp/psola/CPSOLASynthesis.h"
#include "dsp/psola/CPSOLASynthesisV3If.h"
#include "dsp/psola/CPitchMarksIf.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace sonivo::test::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;
using PSOLASynthForDurmixPro::CPSOLASynthesis;
using PSOLASynthForDurmixPro::CPSOLASynthesisIf;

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

/** Analysis, marks and first-generation synthesis fed the same input block by block. */
struct FirstGenerationPipe
{
    CPitchMarksIf* marks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
    CPSOLASynthesisIf* synthesis = nullptr;
    int block;

    explicit FirstGenerationPipe (int blockSize) : block (blockSize)
    {
        EXPECT_EQ (CPitchMarksIf::CreateInstance (marks), 0);
        EXPECT_EQ (marks->allocate (2048), 0);
        EXPECT_EQ (CPSOLAAnalysisIf::CreateInstance (analysis, marks, -1, 1, false, 1, 44100.0f, 0), 0);
        EXPECT_EQ (CPSOLASynthesisIf::CreateInstance (synthesis, marks, blockSize, 1, 0), 0);
        synthesis->setTransientThreshold (0.7f);
        synthesis->setStartPosition (0);
    }
    ~FirstGenerationPipe()
    {
        delete synthesis;
        delete analysis;
        delete marks;
    }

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

    std::vector<float> run (const std::vector<float>& x, int inPerBlock)
    {
        std::vector<float> out;
        out.reserve (x.size() * 4 + 4096);
        runInto (out, x, inPerBlock);
        return out;
    }
};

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

TEST (FirstGenerationPsolaSynthesis, UnityFactorsReproduceThePeriodicInput)
{
    for (double period : { 100.0, 147.0, 93.7 })
    {
        SCOPED_TRACE (period);
        FirstGenerationPipe pipe (128);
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

TEST (FirstGenerationPsolaSynthesis, StretchAndPitchSetTheDurationAndThePeriod)
{
    struct Case
    {
        float stretch, pitch;
        bool resampling;
        int period;
    };
    const Case cases[] = {
        { 2.0f, 1.0f, false, 100 }, { 0.5f, 1.0f, false, 100 }, { 1.5f, 1.0f, false, 100 },
        { 1.0f, 2.0f, true, 50 },   { 1.0f, 0.8f, true, 125 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "stretch " << c.stretch << ", pitch " << c.pitch);
        FirstGenerationPipe pipe (128);
        pipe.synthesis->setGrainResamplingDisabled (! c.resampling);
        pipe.synthesis->setStretchFactor (c.stretch);
        pipe.synthesis->setPitchFactor (c.pitch);
        const auto x = periodicWave (100.0, 40000);
        const int perBlock = static_cast<int> (std::ceil (128 / c.stretch));
        const auto y = pipe.run (x, perBlock);
        const double expected = (x.size() - 2048) * static_cast<double> (c.stretch);
        EXPECT_NEAR (static_cast<double> (y.size()), expected, 0.05 * expected);
        EXPECT_NEAR (dominantPeriod (y, 2000, std::min<std::size_t> (y.size(), 12000), 35, 160), c.period, 1);
        // The read position is absolute: the input behind what has come out plus what the
        // output buffer holds beyond it.
        const double position = pipe.synthesis->getInputPosition();
        EXPECT_GE (position, y.size() / static_cast<double> (c.stretch) - 300.0);
        EXPECT_LE (position, (y.size() + 2 * 128 + 300) / static_cast<double> (c.stretch));
    }
}

TEST (FirstGenerationPsolaSynthesis, ProcessAllocatesNothingAndRefusesInputBeyondItsCapacity)
{
    FirstGenerationPipe pipe (128);
    pipe.synthesis->setGrainResamplingDisabled (true);
    const auto x = periodicWave (120.0, 20000);
    pipe.run (std::vector<float> (x.begin(), x.begin() + 4096), 128);
    {
        std::vector<float> out;
        out.reserve (x.size() * 2);
        RealtimeAllocationCounter counter;
        pipe.runInto (out, x, 128, 128);
        EXPECT_EQ (counter.count(), 0u);
        EXPECT_GT (out.size(), 15000u);
    }
    auto* concrete = dynamic_cast<CPSOLASynthesis*> (pipe.synthesis);
    ASSERT_NE (concrete, nullptr);
    EXPECT_EQ (concrete->getInputCapacity(), 131072);
    EXPECT_EQ (concrete->getGuard(), 8192);
    std::vector<float> huge (static_cast<std::size_t> (concrete->getInputCapacity() + 1), 0.1f);
    float* in[1] = { huge.data() };
    std::vector<float> block (128, 7.0f);
    float* out[1] = { block.data() };
    RealtimeAllocationCounter counter;
    EXPECT_EQ (pipe.synthesis->process (in, static_cast<int> (huge.size()), out), tvnfErrConfig);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (block[0], 7.0f);

    CPSOLASynthesisIf* none = nullptr;
    EXPECT_EQ (CPSOLASynthesisIf::CreateInstance (none, nullptr, 64, 1, 0), tvnfErrArgument);
    EXPECT_EQ (none, nullptr);
}

/** Marks every 100 frames; the last one may serve twice. A block that the marks cover needs
    the input up to its last grain's end; one they do not cover is unknown (-1), not 0, which
    would read as "the input suffices" and starve the next process. */
template <typename Synthesis>
void expectNeedFollowsTheMarks (CPitchMarksIf* marks, Synthesis& s)
{
    EXPECT_EQ (s.getInputFramesNeeded(), -1) << "no marks";
    struct Case
    {
        int marksAt100, block, need;
    };
    const Case cases[] = {
        { 2, 64, 200 }, { 2, 256, -1 }, { 4, 256, 400 }, { 3, 512, -1 }, { 7, 512, 700 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.marksAt100 << " marks, block " << c.block);
        marks->reset();
        for (int i = 0; i < c.marksAt100; ++i)
            marks->addMark (100 * i, 12.0f, 0.1f, 0.0f, 0.0f);
        s.reset();
        s.setStartPosition (0);
        EXPECT_EQ (s.getInputFramesNeededFor (c.block), c.need);
    }
}

TEST (PsolaSynthesisOfBothGenerations, TheNeedIsUnknownWhileTheMarksEndBeforeTheBlock)
{
    CPitchMarksIf* marks = nullptr;
    ASSERT_EQ (CPitchMarksIf::CreateInstance (marks), 0);
    std::unique_ptr<CPitchMarksIf> ownedMarks (marks);
    ASSERT_EQ (marks->allocate (64), 0);
    {
        SCOPED_TRACE ("first generation");
        CPSOLASynthesisIf* raw = nullptr;
        ASSERT_EQ (CPSOLASynthesisIf::CreateInstance (raw, marks, 64, 1, 0), 0);
        std::unique_ptr<CPSOLASynthesisIf> s (raw);
        expectNeedFollowsTheMarks (marks, *s);
    }
    {
        SCOPED_TRACE ("second generation");
        marks->reset();
        PSOLASynthForDurmixProV3::CPSOLASynthesisIf* raw = nullptr;
        ASSERT_EQ (PSOLASynthForDurmixProV3::CPSOLASynthesisIf::CreateInstance (raw, marks, 64, 1, 0, 44100.0f), 0);
        std::unique_ptr<PSOLASynthForDurmixProV3::CPSOLASynthesisIf> s (raw);
        expectNeedFollowsTheMarks (marks, *s);
    }
}
