#include "dsp/intonix/PitchAnalysis.h"
#include "dsp/intonix/IntonixSpectralEnvelope.h"
#include "tests/dsp/IntonixTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_intonix_tracking_test
{
using namespace sonivo::test::dsp;
using namespace sonivo::test::dsp::intonix;

namespace
{
/** The analysis fixture with a target grid at A = 440 Hz. */
class IntonixTracking : public IntonixAnalysis
{
protected:
    void useGrid (float inputRef = 440.0f, float targetRef = 440.0f)
    {
        envelopeFactor = 0.0f;
        const int n = PitchAnalysis::buildTargetGrid (grid, inputRef, targetRef, 7, offsets, enabled, envelopeFactor);
        ASSERT_TRUE (analysis.setTargets (grid, n));
    }

    /** Feeds windows 0..count-1 and returns the due frame of the last one. */
    SpectralFrame* feedAll (const std::vector<float>& x, int count)
    {
        SpectralFrame* due = nullptr;
        for (int i = 0; i < count; ++i)
            due = feed (x, i);
        return due;
    }

    static const SpectralPeak* peakNear (const SpectralFrame& f, float hz)
    {
        const SpectralPeak* best = nullptr;
        for (const auto& p : const_cast<SpectralFrame&> (f).peaks)
            if (std::fabs (p.frequency - hz) < 5.0f && (best == nullptr || p.amplitude > best->amplitude))
                best = &p;
        return best;
    }

    PitchRegion grid[PitchAnalysis::maxTargets] {};
    float offsets[12] {};
    bool enabled[12] = { true, true, true, true, true, true, true, true, true, true, true, true };
    float envelopeFactor = 0.0f;
};
} // namespace

TEST_F (IntonixTracking, GridCoversSevenOctavesBelow3000HzWithFiftyCentWindows)
{
    offsets[9] = 2.0f;
    offsets[0] = -2.0f;
    offsets[4] = 6.0f;
    useGrid (440.0f, 442.0f);
    EXPECT_EQ (analysis.getNumTargets(), 79); // G7 to B7 lie above 3000 Hz
    const PitchRegion* t = analysis.getTargets();
    EXPECT_NEAR (t[0].frequency, 32.7032f, 1e-3f);
    for (int i = 0; i < analysis.getNumTargets(); ++i)
    {
        EXPECT_LE (t[i].frequency, 3000.0f);
        if (i > 0)
        {
            EXPECT_GT (t[i].frequency, t[i - 1].frequency);
        }
        EXPECT_NEAR (1200.0 * std::log2 (t[i].frequency / t[i].lower), 50.0, 0.01);
        EXPECT_NEAR (1200.0 * std::log2 (t[i].upper / t[i].frequency), 50.0, 0.01);
        if (std::fabs (t[i].frequency - 440.0f) < 0.01f)
        {
            EXPECT_NEAR (t[i].ratio, std::pow (2.0f, 2.0f / 12.0f) * 442.0f / 440.0f, 1e-5f);
        }
    }
    EXPECT_NEAR (envelopeFactor, std::pow (2.0f, 0.5f / 12.0f) * 442.0f / 440.0f, 1e-5f);

    PitchRegion narrow = grid[0];
    narrow.upper = narrow.frequency * 1.01f;
    EXPECT_FALSE (analysis.setTargets (&narrow, 1));
    EXPECT_EQ (analysis.getNumTargets(), 79); // the previous list stays
}

TEST_F (IntonixTracking, PeakRatiosAndNoteDecisionsFollowTheGrid)
{
    struct Case
    {
        const char* name;
        double input;
        float amount;
        float expectedRatio; // of the fundamental's peak in a decided frame
    };
    const Case cases[] = {
        { "452 Hz snaps to A4", 452.0, 1.0f, 0.0f },
        { "455 Hz snaps to A#4", 455.0, 1.0f, 0.0f },
        { "amount 0 keeps the pitch", 452.0, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        useGrid();
        analysis.setPitchCorrectAmount (c.amount);
        analysis.setRatioSmoothingMs (0.0f);
        const auto x = tones ({ { c.input, 0.5 } }, 30 * N);
        SpectralFrame* due = feedAll (x, 20);
        ASSERT_NE (due, nullptr);
        const SpectralPeak* p = peakNear (*due, static_cast<float> (c.input));
        ASSERT_NE (p, nullptr);
        const double target = c.amount == 0.0f ? c.input : (c.input < 453.0 ? 440.0 : 440.0 * std::pow (2.0, 1.0 / 12.0));
        ASSERT_EQ (p->entryCount, 1);
        if (c.amount == 0.0f)
        {
            EXPECT_EQ (p->ratios[0], 1.0f);
        }
        else
        {
            EXPECT_NEAR (p->ratios[0], target / p->frequency, 1e-5);
        }
        EXPECT_FLOAT_EQ (p->weights[0], 1.0f);
    }
}

TEST_F (IntonixTracking, SmoothingApproachesANewRatioExponentially)
{
    struct Case
    {
        float smoothingMs;
    };
    for (const Case c : { Case { 0.0f }, Case { 300.0f } })
    {
        SCOPED_TRACE (c.smoothingMs);
        SetUp();
        useGrid();
        analysis.setRatioSmoothingMs (c.smoothingMs);
        analysis.setPitchCorrectAmount (0.0f);
        const auto x = tones ({ { 452.0, 0.5 } }, 40 * N);
        feedAll (x, 20); // ratio 1.0 decided while the amount is 0
        analysis.setPitchCorrectAmount (1.0f);
        const float o = c.smoothingMs == 0.0f ? 0.0f : std::exp (512.0f * -2.2f / rate / (c.smoothingMs / 1000.0f));
        float previous = 1.0f;
        for (int i = 20; i < 24; ++i)
        {
            SpectralFrame* due = feed (x, i);
            const SpectralPeak* p = peakNear (*due, 452.0f);
            ASSERT_NE (p, nullptr);
            const float r = 440.0f / p->frequency;
            EXPECT_NEAR (p->ratios[0], o * previous + (1.0f - o) * r, 1e-5f) << i;
            previous = p->ratios[0];
        }
    }
}

TEST_F (IntonixTracking, PartialsAboveTheGridKeepTheirPitchAndClaimsKeepLowerHarmonicNumbers)
{
    // Notes at 200 Hz (near G3) and 300 Hz (near D4, whose class is disabled: ratio exactly 1).
    enabled[2] = false;
    useGrid();
    analysis.setPitchCorrectAmount (1.0f);
    analysis.setRatioSmoothingMs (0.0f);
    analysis.setHighestHarmonicFrequency (10000.0f);
    const auto x = tones ({ { 200, 0.3 }, { 400, 0.1 }, { 300, 0.3 }, { 600, 0.1 }, { 900, 0.05 }, { 3500, 0.2 } }, 30 * N);
    SpectralFrame* due = feedAll (x, 20);
    ASSERT_NE (due, nullptr);

    const SpectralPeak* high = peakNear (*due, 3500.0f);
    ASSERT_NE (high, nullptr);
    EXPECT_EQ (high->entryCount, 0);
    EXPECT_EQ (high->ratios[0], 1.0f);

    const SpectralPeak* g = peakNear (*due, 200.0f);
    const SpectralPeak* d = peakNear (*due, 300.0f);
    const SpectralPeak* shared = peakNear (*due, 600.0f);
    ASSERT_TRUE (g != nullptr && d != nullptr && shared != nullptr);
    ASSERT_EQ (d->entryCount, 1);
    EXPECT_EQ (d->ratios[0], 1.0f);
    ASSERT_GE (g->entryCount, 1);
    EXPECT_NEAR (g->ratios[0], 196.0f / g->frequency, 1e-3f);
    // 600 Hz is harmonic 2 of the 300 Hz note (claimed first) and harmonic 3 of 200 Hz.
    ASSERT_EQ (shared->entryCount, 1);
    EXPECT_EQ (shared->ratios[0], 1.0f);
    const SpectralPeak* octave = peakNear (*due, 400.0f);
    ASSERT_NE (octave, nullptr);
    ASSERT_EQ (octave->entryCount, 1);
    EXPECT_EQ (octave->ratios[0], g->ratios[0]);
}

TEST_F (IntonixTracking, PitchClassWeightsFollowTheCandidates)
{
    useGrid();
    const auto x = tones ({ { 440.0, 0.5 }, { 261.63, 0.25 } }, 10 * N);
    feedAll (x, 3);
    float w[12];
    analysis.pitchClassWeights (w, 440.0f);
    float sum = 0.0f;
    for (float v : w)
        sum += v;
    EXPECT_NEAR (sum, 1.0f, 1e-5f);
    EXPECT_GT (w[9], 0.5f);
    EXPECT_GT (w[0], 0.2f);
    analysis.reset();
    analysis.pitchClassWeights (w, 440.0f);
    for (float v : w)
        EXPECT_EQ (v, 0.0f);
}

TEST (IntonixEnvelope, TrueEnvelopeRidesOnTheHarmonicPeaks)
{
    const int size = 1024;
    SpectralEnvelopeEstimation e;
    e.configure (size, 44100.0f);
    e.setMaxFrequency (350.0f);
    EXPECT_EQ (e.getOrder(), 126);
    // A comb of harmonics under a smooth formant curve, with deep valleys between them.
    std::vector<float> mag (size / 2 + 1), env (size / 2 + 1);
    auto curve = [] (int k) { return std::exp (-static_cast<float> (k) / 150.0f); };
    for (int k = 0; k <= size / 2; ++k)
        mag[static_cast<std::size_t> (k)] = k % 8 == 0 ? curve (k) : 1e-4f;
    e.estimate (mag.data(), env.data());
    for (int k = 16; k < 400; k += 4)
    {
        // At the harmonics and between them the envelope stays near the curve: at most one
        // natural-log unit (8.7 dB) below the peaks, never down in the valleys.
        const double db = 20.0 * std::log10 (env[static_cast<std::size_t> (k)] / curve (k));
        EXPECT_GT (db, -9.0) << k;
        EXPECT_LT (db, 3.0) << k;
    }
}

TEST_F (IntonixTracking, RegionsAreHeldThroughMissesThenEndAndAreReleasedAfterTheDelay)
{
    useGrid();
    // Hold 50 ms = 5 frames at hop 512; the decision delay is 5 frames.
    auto x = tones ({ { 452.0, 0.5 } }, 60 * 512 + N);
    const int toneFrames = 10 * 512 + N; // windows 0..10 hold the tone, from 19 on pure silence
    std::fill (x.begin() + toneFrames, x.end(), 0.0f);
    const NoteTracker& tracker = analysis.getTracker();
    int lastTone = -1;
    for (int i = 0; i < 50; ++i)
    {
        feed (x, i);
        if (analysis.getNumCandidates() > 0)
            lastTone = i;
        const int slot = last->analysisSlot;
        if (i <= lastTone || lastTone < 0)
            continue;
        const int misses = i - lastTone; // frames since the last candidate
        SCOPED_TRACE (misses);
        if (misses <= 5)
        {
            ASSERT_EQ (tracker.getNumActiveRegions(), 1);
            EXPECT_EQ (tracker.getState (0, slot), 2);
        }
        else if (misses <= 5 + 1 + 5)
        {
            ASSERT_EQ (tracker.getNumActiveRegions(), 1);
            EXPECT_EQ (tracker.getState (0, slot), 4);
        }
        else
        {
            EXPECT_EQ (tracker.getNumActiveRegions(), 0);
        }
    }
    EXPECT_GE (lastTone, 10);
    EXPECT_LT (lastTone, 19);
}
} // namespace dsp_intonix_tracking_test
