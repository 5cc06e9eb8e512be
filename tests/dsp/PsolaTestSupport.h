#pragma once

// What the PSOLA synthesis tests of both generations share: a periodic test wave, a period
// estimate, each generation's factory and a pipe that drives analysis, marks and synthesis
// the way an engine does.

#include "dsp/psola/CPSOLAAnalysisIf.h"
#include "dsp/psola/CPSOLASynthesis.h"
#include "dsp/psola/CPSOLASynthesisV3.h"
#include "dsp/psola/CPitchMarksIf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonivo::test::psola
{
/** Three harmonics of the given period in frames, peak below 0.55. */
inline std::vector<float> periodicWave (double period, int frames)
{
    constexpr double pi = 3.14159265358979323846;
    std::vector<float> x (static_cast<std::size_t> (frames));
    for (int i = 0; i < frames; ++i)
    {
        const double ph = 2.0 * pi * i / period;
        x[static_cast<std::size_t> (i)] =
            static_cast<float> (0.3 * std::sin (ph) + 0.15 * std::sin (2.0 * ph + 0.5) + 0.1 * std::sin (3.0 * ph + 1.0));
    }
    return x;
}

/** Period of x (lag of the autocorrelation maximum in [minLag, maxLag]). */
inline int dominantPeriod (const std::vector<float>& x, std::size_t from, std::size_t to, int minLag, int maxLag)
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

/** The first generation's synthesis: no sample rate, fixed sizes. */
struct FirstGeneration
{
    using SynthesisIf = PSOLASynthForDurmixPro::CPSOLASynthesisIf;
    using Synthesis = PSOLASynthForDurmixPro::CPSOLASynthesis;
    static int create (SynthesisIf*& out, CPitchMarksIf* marks, int blockSize, int channels)
    {
        return SynthesisIf::CreateInstance (out, marks, blockSize, channels, 0);
    }
};

/** The second generation's synthesis at 44.1 kHz, where its sizes equal the first's. */
struct SecondGeneration
{
    using SynthesisIf = PSOLASynthForDurmixProV3::CPSOLASynthesisIf;
    using Synthesis = PSOLASynthForDurmixProV3::CPSOLASynthesis;
    static int create (SynthesisIf*& out, CPitchMarksIf* marks, int blockSize, int channels)
    {
        return SynthesisIf::CreateInstance (out, marks, blockSize, channels, 0, 44100.0f);
    }
};

/** Analysis, mark list and synthesis driven the way an engine drives them: every block the
    analysis and the synthesis receive the same input frames. */
template <typename Generation>
struct PsolaPipe
{
    CPitchMarksIf* marks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
    typename Generation::SynthesisIf* synthesis = nullptr;
    int block;

    explicit PsolaPipe (int blockSize, int channels = 1) : block (blockSize)
    {
        EXPECT_EQ (CPitchMarksIf::CreateInstance (marks), 0);
        EXPECT_EQ (marks->allocate (2048), 0);
        EXPECT_EQ (CPSOLAAnalysisIf::CreateInstance (analysis, marks, -1, channels, false, 1, 44100.0f, 0), 0);
        EXPECT_EQ (Generation::create (synthesis, marks, blockSize, channels), 0);
        synthesis->setTransientThreshold (0.7f);
        synthesis->setStartPosition (0);
    }
    ~PsolaPipe()
    {
        delete synthesis;
        delete analysis;
        delete marks;
    }
    PsolaPipe (const PsolaPipe&) = delete;
    PsolaPipe& operator= (const PsolaPipe&) = delete;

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

using BothGenerations = ::testing::Types<FirstGeneration, SecondGeneration>;
} // namespace sonivo::test::psola
