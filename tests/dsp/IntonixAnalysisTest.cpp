#include "dsp/intonix/AnalysisStages.h"
#include "dsp/intonix/PitchAnalysis.h"
#include "tests/dsp/IntonixTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_intonix_analysis_test
{
using namespace sonivo::test::dsp;
using namespace sonivo::test::dsp::intonix;

TEST (IntonixPeakPicker, MaximaRegionsAndTies)
{
    PeakPicker picker;
    picker.configure (16);
    struct Case
    {
        const char* name;
        std::vector<float> mag;
        std::vector<int> peaks, lower, upper;
    };
    const Case cases[] = {
        { "silence has no peak", std::vector<float> (9, 0.0f), {}, {}, {} },
        { "equal neighbours: the lower bin", { 0, 1, 3, 3, 1, 0, 0, 0, 0 }, { 2 }, { 0 }, { 8 } },
        { "split at the smallest bin between", { 0, 5, 1, 0.5f, 2, 4, 1, 0, 0 }, { 1, 5 }, { 0, 4 }, { 3, 8 } },
        { "edges are never peaks", { 9, 1, 1, 1, 1, 1, 1, 1, 9 }, {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int n = picker.pick (c.mag.data(), 9);
        ASSERT_EQ (n, static_cast<int> (c.peaks.size()));
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (picker.peakBin[i], c.peaks[static_cast<std::size_t> (i)]);
            EXPECT_EQ (picker.lowerBin[i], c.lower[static_cast<std::size_t> (i)]);
            EXPECT_EQ (picker.upperBin[i], c.upper[static_cast<std::size_t> (i)]);
        }
    }
}

TEST (IntonixPeakPicker, ParabolaVertexOfEquallySpacedPoints)
{
    float x = 0, y = 0;
    // y = 4 - (u - 0.25)^2 sampled at u = -1, 0, 1 (spacing 10 Hz around 100 Hz).
    auto f = [] (float u) { return 4.0f - (u - 0.25f) * (u - 0.25f); };
    QuadraticPeakInterpolation::vertex (90.0f, f (-1), 100.0f, f (0), 110.0f, f (1), x, y);
    EXPECT_NEAR (x, 102.5f, 1e-4f);
    EXPECT_NEAR (y, 4.0f, 1e-5f);
}

TEST_F (IntonixAnalysis, DecisionDelayHistoryAndLatencyAt44100)
{
    EXPECT_EQ (analysis.getDecisionDelay(), 5);
    EXPECT_EQ (analysis.getHistoryLength(), 40);
    EXPECT_EQ (analysis.getLatency(), 5 * 512 + 2048);
}

TEST_F (IntonixAnalysis, SineBetweenBinsGivesAnAccuratePeakAndOneCandidate)
{
    const double hz = 440.0 + 0.37 * rate / N;
    const auto x = tones ({ { hz, 0.5 } }, 4 * N);
    feed (x, 0);
    const SpectralPeak* p = loudest (*last);
    ASSERT_NE (p, nullptr);
    EXPECT_NEAR (p->frequency, hz, 0.05 * rate / N);
    for (const auto& q : last->peaks)
    {
        if (&q != p)
        {
            EXPECT_LT (q.amplitude, p->amplitude * 1e-3f);
        }
    }
    ASSERT_EQ (analysis.getNumCandidates(), 1);
    EXPECT_EQ (&last->peaks[analysis.getCandidates()[0]], p);
}

TEST_F (IntonixAnalysis, SilenceGivesNoPeaksAndNoCandidates)
{
    const std::vector<float> x (2 * N, 0.0f);
    feed (x, 0);
    EXPECT_EQ (last->peaks.size(), 0);
    EXPECT_EQ (analysis.getNumCandidates(), 0);
}

TEST_F (IntonixAnalysis, FirstFrameMarksBinsAsDoneOnsetsWhileItsPeaksStaySteady)
{
    const auto x = tones ({ { 300.0, 0.5 } }, 4 * N);
    feed (x, 0);
    for (int k = 0; k < last->getNumBins(); ++k)
        ASSERT_EQ (last->binStates[k], 3);
    for (const auto& p : last->peaks)
        EXPECT_EQ (p.state, 1);
    feed (x, 1);
    // The hold has not run out: the peaks continue in state 3 (onset done).
    const SpectralPeak* p = loudest (*last);
    EXPECT_EQ (p->state, 3);
}

TEST_F (IntonixAnalysis, HarmonicSeriesPicksItsFundamentalWithTheWeightedHarmonicSum)
{
    const auto x = tones ({ { 200, 0.3 }, { 400, 0.2 }, { 600, 0.15 }, { 800, 0.1 } }, 4 * N);
    feed (x, 0);
    ASSERT_GE (analysis.getNumCandidates(), 1);
    const SpectralFrame& f = *last;
    const SpectralPeak& first = f.peaks[analysis.getCandidates()[0]];
    EXPECT_NEAR (first.frequency, 200.0f, 1.0f);
    // Its score is the first pick's sum: harmonic n counts with 1/(2n - 1).
    FundamentalEstimator estimator;
    estimator.configure (rate, N / 4, 1000.0f);
    std::vector<int> out (64);
    estimator.estimate (f, out.data());
    double expected = 0.0;
    for (int i = 0; i < f.peaks.size(); ++i)
    {
        const double ratio = f.peaks[i].frequency / first.frequency;
        const int n = static_cast<int> (std::lround (ratio));
        if (n >= 1 && n <= 40 && std::fabs (1200.0 * std::log2 (ratio / n)) <= 29.0 && f.peaks[i].frequency >= first.frequency)
            expected += f.magnitude[f.peaks[i].peakBin] / (2.0 * n - 1.0);
    }
    const int index = static_cast<int> (&first - &f.peaks[0]);
    EXPECT_NEAR (estimator.score[index], expected, expected * 1e-4);
    // Later picks see only what the earlier ones left: harmonic n keeps 1 - 1/(2n - 1).
    auto magAt = [&] (float hz) { return f.magnitude[loudestNear (f, hz)->peakBin]; };
    auto scoreAt = [&] (float hz) { return estimator.score[static_cast<int> (loudestNear (f, hz) - &f.peaks[0])]; };
    EXPECT_NEAR (scoreAt (400), magAt (400) * 2 / 3 + magAt (800) * 6 / 7 / 3, 1e-3f * expected);
    EXPECT_NEAR (scoreAt (600), magAt (600) * 4 / 5, 1e-3f * expected);
    EXPECT_NEAR (scoreAt (800), magAt (800) * 6 / 7 * 2 / 3, 1e-3f * expected);
}

TEST (IntonixOnsetClassifier, MajorityVoteNeedsFifteenPeaks)
{
    struct Case
    {
        int peaks;
        std::vector<int> lateIndices; // peaks whose energy lies late in the window
        std::vector<int> expectedOnsets;
    };
    std::vector<int> all (20);
    for (int i = 0; i < 20; ++i)
        all[static_cast<std::size_t> (i)] = i;
    const Case cases[] = {
        { 10, { 3, 7 }, { 3, 7 } },        // fewer than 15 peaks: raw flags
        { 20, { 3 }, {} },                 // a lone late peak is outvoted
        { 20, all, { 0, 1, 2, 3, 4 } },    // the last 15 output flags are 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peaks);
        const int bins = 2 * c.peaks + 2;
        SpectralFrame previous, frame;
        previous.configure ((bins - 1) * 2, c.peaks, 1);
        frame.configure ((bins - 1) * 2, c.peaks, 1);
        std::vector<float> reassignment (static_cast<std::size_t> (bins), -0.5f);
        for (int i = 0; i < c.peaks; ++i)
        {
            SpectralPeak* p = frame.peaks.push();
            p->lowerBin = p->peakBin = p->upperBin = 2 * i + 1;
            frame.magnitude[2 * i + 1] = 1.0f;
        }
        for (int i : c.lateIndices)
            reassignment[static_cast<std::size_t> (2 * i + 1)] = 0.5f;
        OnsetClassifier classifier;
        classifier.configure (bins, c.peaks, 40, 30);
        classifier.setThreshold (-0.3f);
        frame.analysisSlot = 1;
        classifier.classify (frame, previous, reassignment.data());
        for (int i = 0; i < c.peaks; ++i)
        {
            const bool onset = std::find (c.expectedOnsets.begin(), c.expectedOnsets.end(), i) != c.expectedOnsets.end();
            EXPECT_EQ (frame.peaks[i].state, onset ? 2 : 1) << i;
            EXPECT_EQ (frame.peaks[i].stateChanged, onset) << i;
            EXPECT_EQ (frame.binStates[2 * i + 1], onset ? 2 : 1) << i;
        }
    }
}

TEST_F (IntonixAnalysis, ReusedFramesStartSteadyLikeFreshOnes)
{
    // Window 1 is silent (no peaks) and lands in a frame whose bins were left in state 3 by
    // an earlier use; an attack late in window 2 must still be seen rising.
    std::vector<float> x (4 * N, 0.0f);
    const int start = N + N / 8 + 100; // after the end of window 1, late in window 2
    for (int i = start; i < static_cast<int> (x.size()); ++i)
        x[static_cast<std::size_t> (i)] = static_cast<float> (0.5 * std::sin (2 * stretchPi * 500.0 * (i - start) / rate));
    for (int k = 0; k < frames[1].getNumBins(); ++k)
        frames[1].binStates[k] = 3;
    feed (x, 0);
    feed (x, 1);
    EXPECT_EQ (last->peaks.size(), 0);
    feed (x, 2);
    const SpectralPeak* p = loudest (*last);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->state, 2);
}
} // namespace dsp_intonix_analysis_test
