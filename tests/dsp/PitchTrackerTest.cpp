#include "dsp/basics/tvnfStatus.h"
#include "dsp/pitch/CEQ.h"
#include "dsp/pitch/CPitchTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_pitch_tracker_test
{
namespace
{
constexpr double pi = 3.14159265358979323846;

/** Harmonics firstHarmonic..lastHarmonic of f0 with 1/k amplitudes (sum scaled to 0.5). */
std::vector<float> harmonicTone (double f0, int firstHarmonic, int lastHarmonic, double seconds,
                                 double sampleRate = 44100.0, const std::vector<double>& weights = {})
{
    std::vector<float> x (static_cast<std::size_t> (seconds * sampleRate));
    double norm = 0.0;
    for (int k = firstHarmonic; k <= lastHarmonic; ++k)
        norm += weights.empty() ? 1.0 / k : weights[static_cast<std::size_t> (k - 1)];
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        for (int k = firstHarmonic; k <= lastHarmonic; ++k)
        {
            const double a = weights.empty() ? 1.0 / k : weights[static_cast<std::size_t> (k - 1)];
            v += a * std::sin (2.0 * pi * f0 * k * static_cast<double> (i) / sampleRate + 0.3 * k);
        }
        x[i] = static_cast<float> (0.5 * v / norm);
    }
    return x;
}

struct Tracked
{
    std::vector<PitchTrackResult> results;
};

/** Feeds the signal in blocks of `block` frames and records every new result. */
Tracked track (CPitchTrack* t, const std::vector<float>& x, int block = 512)
{
    Tracked out;
    for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t> (block))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), x.size() - i));
        PitchTrackResult r;
        r.rms = -1.0f;
        EXPECT_EQ (t->analyse (x.data() + i, n, &r), 0);
        if (r.rms >= 0.0f)
            out.results.push_back (r);
    }
    return out;
}

float medianFrequency (const Tracked& t, std::size_t skip)
{
    std::vector<float> f;
    for (std::size_t i = skip; i < t.results.size(); ++i)
        f.push_back (t.results[i].frequency);
    if (f.empty())
        return 0.0f;
    std::nth_element (f.begin(), f.begin() + static_cast<std::ptrdiff_t> (f.size() / 2), f.end());
    return f[f.size() / 2];
}

double cents (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}

struct TrackerFixture : ::testing::Test
{
    CPitchTrack* tracker = nullptr;
    void make (int rate = 44100, int channels = 1, int mode = 1)
    {
        ASSERT_EQ (CPitchTrack::CreateInstance (tracker, rate, channels, mode), 0);
        ASSERT_NE (tracker, nullptr);
    }
    void TearDown() override
    {
        if (tracker != nullptr)
            CPitchTrack::DestroyInstance (tracker);
    }
};
} // namespace

TEST (PitchTrackerCreate, RefusesLowRatesUnknownModesAndNullDestroy)
{
    CPitchTrack* t = reinterpret_cast<CPitchTrack*> (0x1);
    EXPECT_EQ (CPitchTrack::CreateInstance (t, 7999, 1, 1), tvnfErrSampleRate);
    EXPECT_EQ (t, nullptr);
    EXPECT_EQ (CPitchTrack::CreateInstance (t, 44100, 1, 2), tvnfErrArgument);
    EXPECT_EQ (t, nullptr);
    CPitchTrack* none = nullptr;
    EXPECT_EQ (CPitchTrack::DestroyInstance (none), tvnfErrArgument);
}

TEST_F (TrackerFixture, FirstResultAfterOneHopThenOneEveryHop)
{
    make (44100, 1, 1);
    const auto x = harmonicTone (220.0, 1, 6, 1.0);
    int first = -1, count = 0;
    for (int i = 0; i < static_cast<int> (x.size()); ++i)
    {
        PitchTrackResult r;
        r.rms = -1.0f;
        ASSERT_EQ (tracker->analyse (x.data() + i, 1, &r), 0);
        if (r.rms >= 0.0f)
        {
            if (first < 0)
                first = i + 1;
            ++count;
        }
    }
    // 128 working samples are about 512 input frames; the resampler holds back a few frames.
    EXPECT_GE (first, 512);
    EXPECT_LE (first, 560);
    EXPECT_NEAR (count, (static_cast<int> (x.size()) - first) / 512 + 1, 1);
    EXPECT_GT (tracker->getHopInputFrames(), 500);
    EXPECT_LT (tracker->getHopInputFrames(), 530);
}

TEST_F (TrackerFixture, SilenceGivesTheRmsFloorAndNoVoicing)
{
    make();
    const std::vector<float> x (44100, 0.0f);
    const auto t = track (tracker, x);
    ASSERT_FALSE (t.results.empty());
    for (const auto& r : t.results)
    {
        EXPECT_FLOAT_EQ (r.rms, 1e-12f);
        EXPECT_EQ (r.voicing, 0.0f);
        EXPECT_FALSE (std::isnan (r.frequency));
    }
}

TEST_F (TrackerFixture, HarmonicTonesAreTrackedWithinAFewCents)
{
    make();
    struct Case
    {
        double f0;
        int firstHarmonic;
    };
    const Case cases[] = { { 100.0, 1 }, { 147.0, 1 }, { 220.0, 1 }, { 330.0, 1 }, { 523.25, 1 }, { 800.0, 1 },
                           { 110.0, 2 }, { 196.0, 2 }, { 440.0, 2 }, { 700.0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.f0 << " Hz from harmonic " << c.firstHarmonic);
        tracker->reset();
        const int last = std::max (c.firstHarmonic + 3, static_cast<int> (3800.0 / c.f0));
        const auto t = track (tracker, harmonicTone (c.f0, c.firstHarmonic, last, 0.6));
        ASSERT_GT (t.results.size(), 20u);
        // With the fundamental present the parabola through its bin lands within a few cents;
        // without it the refinement has only leakage to work on and stays within one bin
        // (11025/8192 Hz).
        const double bound = c.firstHarmonic == 1 ? 5.0 : std::max (5.0, cents (c.f0 + 11025.0 / 8192.0, c.f0));
        EXPECT_NEAR (cents (medianFrequency (t, 12), c.f0), 0.0, bound);
        EXPECT_GT (t.results.back().voicing, 3.5f);
    }
}

TEST_F (TrackerFixture, StereoInputIsMixedDown)
{
    make (48000, 2, 1);
    const auto mono = harmonicTone (250.0, 1, 8, 0.5, 48000.0);
    std::vector<float> stereo (mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
    {
        stereo[2 * i] = mono[i];
        stereo[2 * i + 1] = 0.5f * mono[i];
    }
    std::vector<PitchTrackResult> results;
    for (std::size_t i = 0; i < mono.size(); i += 480)
    {
        PitchTrackResult r;
        r.rms = -1.0f;
        ASSERT_EQ (tracker->analyse (stereo.data() + 2 * i, 480, &r), 0);
        if (r.rms >= 0.0f)
            results.push_back (r);
    }
    ASSERT_FALSE (results.empty());
    EXPECT_NEAR (cents (results.back().frequency, 250.0), 0.0, 5.0);
}

// A tone whose even harmonics dominate: alone it reads as the octave above; right after a
// steady tone an octave lower the octave check keeps the lower reading while it holds.
TEST_F (TrackerFixture, OctaveJumpAfterALowerToneIsCorrected)
{
    const std::vector<double> weights = { 0.08, 1.0, 0.08, 0.8, 0.05, 0.6, 0.04, 0.4 };
    const auto jumpy = harmonicTone (200.0, 1, 8, 0.4, 44100.0, weights);

    make();
    const auto alone = track (tracker, jumpy);
    EXPECT_NEAR (cents (medianFrequency (alone, 12), 400.0), 0.0, 20.0);

    tracker->reset();
    const auto lead = harmonicTone (200.0, 1, 10, 0.4);
    std::vector<float> both (lead);
    both.insert (both.end(), jumpy.begin(), jumpy.end());
    const auto t = track (tracker, both);
    ASSERT_GT (t.results.size(), 40u);
    // Results after the lead tone's frames have left the analysis window.
    const std::size_t switchResult = lead.size() / 512 + 3;
    for (std::size_t i = switchResult; i < t.results.size(); ++i)
        EXPECT_NEAR (cents (t.results[i].frequency, 200.0), 0.0, 20.0) << "result " << i;
}

TEST_F (TrackerFixture, OversizedBlockIsRefusedAndChangesNothing)
{
    make();
    CPitchTrack* twin = nullptr;
    ASSERT_EQ (CPitchTrack::CreateInstance (twin, 44100, 1, 1), 0);
    const auto x = harmonicTone (300.0, 1, 6, 0.5);
    std::vector<float> big (16385, 0.25f);
    PitchTrackResult r;
    r.frequency = 123.0f;
    EXPECT_EQ (tracker->analyse (big.data(), 16385, &r), tvnfErrArgument);
    EXPECT_EQ (r.frequency, 123.0f);
    EXPECT_EQ (tracker->analyse (big.data(), 16384, nullptr), 0); // the largest block is taken
    tracker->reset();
    const auto a = track (tracker, x);
    const auto b = track (twin, x);
    ASSERT_EQ (a.results.size(), b.results.size());
    for (std::size_t i = 0; i < a.results.size(); ++i)
        EXPECT_EQ (a.results[i].frequency, b.results[i].frequency);
    CPitchTrack::DestroyInstance (twin);
}

// At 8 kHz a full block resamples to more samples than the ring holds; it is analysed in
// pieces, so every frame of it still counts.
TEST_F (TrackerFixture, FullBlockAtTheLowestRateIsAnalysedWhole)
{
    make (8000, 1, 1);
    const auto x = harmonicTone (200.0, 1, 8, 16384.0 / 8000.0, 8000.0);
    ASSERT_EQ (x.size(), 16384u);
    PitchTrackResult r;
    r.rms = -1.0f;
    ASSERT_EQ (tracker->analyse (x.data(), 16384, &r), 0);
    EXPECT_NEAR (cents (r.frequency, 200.0), 0.0, 5.0);
    EXPECT_GT (r.voicing, 3.5f);
    // As many frames as feeding the same signal in small blocks.
    CPitchTrack* twin = nullptr;
    ASSERT_EQ (CPitchTrack::CreateInstance (twin, 8000, 1, 1), 0);
    const auto t = track (twin, x, 256);
    ASSERT_FALSE (t.results.empty());
    EXPECT_EQ (t.results.back().frequency, r.frequency);
    EXPECT_EQ (tracker->getFramesAnalysed(), twin->getFramesAnalysed());
    EXPECT_GT (tracker->getFramesAnalysed(), 170); // 22579 working samples / 128
    // Both continue frame for frame alike: the big block left the ring where the pieces did.
    const auto more = harmonicTone (230.0, 1, 8, 0.5, 8000.0);
    const auto a = track (tracker, more, 100);
    const auto b = track (twin, more, 100);
    ASSERT_EQ (a.results.size(), b.results.size());
    for (std::size_t i = 0; i < a.results.size(); ++i)
    {
        EXPECT_EQ (a.results[i].frequency, b.results[i].frequency) << i;
        EXPECT_EQ (a.results[i].rms, b.results[i].rms) << i;
    }
    CPitchTrack::DestroyInstance (twin);
}

TEST (PitchTrackerPreFilter, BypassRulesAndLowPassResponse)
{
    Singlix::CEqIf* lp = nullptr;
    Singlix::CEqIf* hp = nullptr;
    ASSERT_EQ (Singlix::CEqIf::CreateInstance (lp, 11025.0f, 1, 3), 0);
    ASSERT_EQ (Singlix::CEqIf::CreateInstance (hp, 11025.0f, 1, 4), 0);
    hp->setParameters (30.0f, 0.0f, 1.0f);
    float f = -1.0f;
    hp->getParameters (&f, nullptr, nullptr);
    EXPECT_EQ (f, 0.0f); // 30 Hz at 11025 Hz is below 0.01 fs: bypassed
    lp->setParameters (4000.0f, 0.0f, 1.0f);
    lp->getParameters (&f, nullptr, nullptr);
    EXPECT_NEAR (f, 4000.0f, 0.01f);

    // -3 dB at the corner, pass band near unity, strong cut an octave above.
    auto gainAt = [&] (double hz)
    {
        lp->reset();
        std::vector<float> x (4000);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float> (std::sin (2.0 * pi * hz * static_cast<double> (i) / 11025.0));
        lp->process (x.data(), x.data(), static_cast<int> (x.size()));
        float peak = 0.0f;
        for (std::size_t i = 2000; i < x.size(); ++i)
            peak = std::max (peak, std::fabs (x[i]));
        return peak;
    };
    EXPECT_NEAR (gainAt (200.0), 1.0f, 0.01f);
    EXPECT_NEAR (gainAt (4000.0), std::sqrt (0.5f), 0.03f);
    EXPECT_LT (gainAt (5400.0), 0.2f);
    Singlix::CEqIf* none = nullptr;
    EXPECT_EQ (Singlix::CEqIf::CreateInstance (none, 11025.0f, 1, 5), tvnfErrArgument);
    Singlix::CEqIf::DestroyInstance (lp);
    Singlix::CEqIf::DestroyInstance (hp);
}
} // namespace dsp_pitch_tracker_test
