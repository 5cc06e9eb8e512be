// The engines under the use the player makes of them: factors set every block by reference,
// combined factors beyond the repeat threshold, freeze, factor automation and hostile factors.

#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch1/CDurmixProIf.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_stretch_real_use_test
{
using namespace sonivo::test::dsp;

namespace
{
std::vector<float> sine (double hz, double seconds, double amplitude = 0.5, double rate = 44100.0)
{
    std::vector<float> x (static_cast<std::size_t> (seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (amplitude * std::sin (2.0 * stretchPi * hz * static_cast<double> (i) / rate));
    return x;
}

/** Smallest amplitude envelope over [from, to) frames. */
float quietest (const std::vector<float>& x, int from, int to)
{
    const auto e = envelope (x, 2048);
    float least = 1e9f;
    for (int i = from; i < std::min (to, static_cast<int> (e.size())); ++i)
        least = std::min (least, e[static_cast<std::size_t> (i)]);
    return least;
}
} // namespace

TEST (ProCoreRepeats, PitchByReferenceAboveTheRepeatThresholdKeepsDurationAndPitch)
{
    struct Case
    {
        double toneHz;
        float stretch;
        int semitones;
    };
    // Combined factors 7 and 8: every analysis is synthesised several times.
    const Case cases[] = { { 440.0, 3.5f, 12 }, { 220.0, 2.0f, 24 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "stretch " << c.stretch << ", " << c.semitones << " semitones");
        const auto x = sine (c.toneHz, 10.0);
        const float pitch = static_cast<float> (std::pow (2.0, c.semitones / 12.0));
        const auto run = renderStretch (0, x, x, c.stretch, pitch, 512, FactorReference::pitch);
        ASSERT_EQ (run.status, 0);
        EXPECT_FALSE (run.refused);
        EXPECT_EQ (run.allocations, 0u);
        EXPECT_NEAR (run.pitchUsed, pitch, 0.01 * pitch);

        const auto& consumed = run.consumedAfterBlock;
        ASSERT_GT (consumed.size(), 100u);
        // The input keeps being consumed block after block.
        EXPECT_GT (consumed[consumed.size() / 2], consumed[10]);
        const double sr = 44100.0;
        const double expected = x.size() * static_cast<double> (c.stretch);
        const double hop = 512.0 * c.stretch;
        EXPECT_NEAR (static_cast<double> (run.left.size()), expected, hop + 4096.0) << "10 s become stretch × 10 s";
        EXPECT_NEAR (consumed.size() * 512.0, consumed.back() * static_cast<double> (c.stretch), hop + 4096.0);

        const double f = measureFrequency (run.left, static_cast<int> (2.0 * sr), static_cast<int> (6.0 * sr));
        EXPECT_NEAR (centsBetween (f, c.toneHz * pitch), 0.0, 5.0) << "measured " << f << " Hz";
        EXPECT_GT (quietest (run.left, static_cast<int> (sr), static_cast<int> (expected - 2.0 * sr)), 0.25f)
            << "nothing silent";
    }
}

TEST (StretchEngines, PitchByReferenceLandsOnTheAskedPitch)
{
    // Pitch by reference derives the pitch from the hops in use; the hop pair nearest the
    // asked factors keeps it within 5 cents, and the written-back pitch is the one heard.
    const auto x = sine (440.0, 2.0);
    for (int mode : { 0, 1 })
        for (float stretch : { 0.5f, 0.8f, 1.0f, 1.25f, 2.0f })
            for (int semitones : { -12, -7, 0, 3, 12 })
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << " stretch " << stretch << " semitones " << semitones);
                const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
                const auto run = renderStretch (mode, x, x, stretch, pitch, 512, FactorReference::pitch);
                ASSERT_EQ (run.status, 0);
                ASSERT_FALSE (run.refused);
                EXPECT_EQ (run.stretchUsed, stretch) << "the stretch stays as given";
                EXPECT_NEAR (centsBetween (run.pitchUsed, pitch), 0.0, 5.0) << "written back " << run.pitchUsed;
                const int from = static_cast<int> (0.5 * stretch * 44100.0);
                const int to = static_cast<int> (1.7 * stretch * 44100.0);
                const double f = measureFrequency (run.left, from, to);
                EXPECT_NEAR (centsBetween (f, 440.0 * pitch), 0.0, 5.0) << "measured " << f << " Hz";
                EXPECT_NEAR (centsBetween (f, 440.0 * run.pitchUsed), 0.0, 1.0) << "the written-back pitch is heard";
            }
}

TEST (StretchEngines, FreezeHoldsTheToneAtItsPitchAndLevel)
{
    const auto x = sine (330.0, 4.0, 0.5);
    for (int mode : { 0, 1, 2 })
        for (bool keepReading : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << (keepReading ? ", input keeps flowing" : ""));
            CDurmixProV3If* e = nullptr;
            ASSERT_EQ (CDurmixProV3If::CreateInstance (&e, 1024, 2, mode, 44100.0f, 0.1f), 0);
            std::vector<float> l (512), r (512), frozen;
            float* out[2] = { l.data(), r.data() };
            int position = 0;
            for (int block = 0; block < 400; ++block)
            {
                float pitch = 1.0f;
                ASSERT_EQ (e->setPitchRefStretchFactor (&pitch, false, 1.5f), 0);
                if (block == 60)
                {
                    ASSERT_EQ (e->setFreeze (true, keepReading), 0);
                }
                const int need = e->getFramesNeeded (512);
                ASSERT_GE (need, 0);
                ASSERT_LE (position + need, static_cast<int> (x.size()));
                float* in[2] = { const_cast<float*> (x.data()) + position, const_cast<float*> (x.data()) + position };
                ASSERT_EQ (e->process (in, need, out), 0);
                position += need;
                if (block >= 80)
                    frozen.insert (frozen.end(), l.begin(), l.end());
            }
            CDurmixProV3If::DestroyInstance (e);
            const double f = measureFrequency (frozen, 0, static_cast<int> (frozen.size()));
            EXPECT_NEAR (centsBetween (f, 330.0), 0.0, 5.0) << "measured " << f << " Hz";
            const auto level = envelope (frozen, 2048);
            const auto [low, high] = std::minmax_element (level.begin() + 2048, level.end() - 2048);
            EXPECT_NEAR (*low, 0.5f, 0.1f) << "quietest";
            EXPECT_NEAR (*high, 0.5f, 0.1f) << "loudest";
        }
}

TEST (FirstGenerationEngines, FactorAutomationLeavesNoClicks)
{
    // Stretch and pitch move every block (a seeded random walk within 0.5–2 and ±12
    // semitones) over a smooth low tone. A click is a sample step larger than the steepest
    // slope the tone can have at the highest pitch, plus −34 dBFS.
    const double amplitude = 0.3, toneHz = 110.0;
    const auto x = sine (toneHz, 24.0, amplitude);
    const double steepest = amplitude * 2.0 * stretchPi * toneHz * 2.0 / 44100.0;
    const double threshold = 1.1 * steepest + std::pow (10.0, -34.0 / 20.0);
    for (int mode : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        CDurmixProIf* e = nullptr;
        ASSERT_EQ (CDurmixProIf::CreateInstance (&e, 1024, 2, mode, 44100.0f), 0);
        std::mt19937 random (19u + static_cast<unsigned> (mode));
        std::normal_distribution<double> walk (0.0, 1.0);
        double logStretch = 0.0, semitones = 0.0;
        std::vector<float> l (512), r (512);
        float* out[2] = { l.data(), r.data() };
        float previous = 0.0f;
        int position = 0, clicks = 0, blocks = 0;
        double worst = 0.0;
        RealtimeAllocationCounter counter;
        for (; blocks < 1800; ++blocks)
        {
            logStretch = std::clamp (logStretch + 0.03 * walk (random), std::log (0.5), std::log (2.0));
            semitones = std::clamp (semitones + 0.4 * walk (random), -12.0, 12.0);
            float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
            ASSERT_EQ (e->setPitchRefStretchFactor (&pitch, false, static_cast<float> (std::exp (logStretch))), 0);
            const int need = e->getFramesNeeded (512);
            ASSERT_GE (need, 0);
            if (position + need > static_cast<int> (x.size()))
                break;
            float* in[2] = { const_cast<float*> (x.data()) + position, const_cast<float*> (x.data()) + position };
            ASSERT_EQ (e->process (in, need, out), 0);
            position += need;
            for (std::size_t i = 0; i < l.size(); ++i)
            {
                const double step = std::fabs (static_cast<double> (l[i]) - previous);
                // The first second fades in from the engine's latency.
                if (blocks > 90 && step > threshold)
                    ++clicks;
                if (blocks > 90)
                    worst = std::max (worst, step);
                previous = l[i];
            }
        }
        EXPECT_EQ (counter.count(), 0u);
        CDurmixProIf::DestroyInstance (&e);
        EXPECT_GT (blocks, 1000);
        EXPECT_EQ (clicks, 0) << "worst step " << 20.0 * std::log10 (std::max (worst - 1.1 * steepest, 1e-9)) << " dBFS beyond the tone's";
    }
}

// A three-note chord (C4, E4, G4 at 0.2 each, stereo) under a seeded walk of stretch
// (0.5–2) and pitch (±12 semitones) that moves every block. A click is a jump of the
// sample slope above 0.02: the chord's own slope changes stay below 0.007 even at +12
// semitones. The first-generation Pro engine's output resampler once swung its gain with
// the fraction of a frame each output fell at: below pitch 1 that was a tone at the
// fraction's rate, and on this chord thousands of such jumps in 12 s.
TEST (StretchEngines, AChordUnderAFactorWalkHasNoSlopeJumps)
{
    struct Engine
    {
        int generation, mode;
    };
    const Engine engines[] = { { 1, 0 }, { 1, 1 }, { 1, 2 }, { 2, 0 } };
    for (const auto& which : engines)
    {
        SCOPED_TRACE (testing::Message() << "generation " << which.generation << " mode " << which.mode);
        AnyGenerationEngine e (which.generation, which.mode, 1024, 2);
        ASSERT_TRUE (e.valid());
        std::mt19937 random (19u);
        std::normal_distribution<double> walk (0.0, 1.0);
        double logStretch = 0.0, semitones = 0.0;
        std::vector<float> in[2], out[2] = { std::vector<float> (512), std::vector<float> (512) };
        long long taken = 0;
        float previous[2] = {}, slope[2] = {};
        int jumps = 0;
        double first = -1.0;
        const int blocks = static_cast<int> (12.0 * 44100.0 / 512);
        for (int b = 0; b < blocks; ++b)
        {
            logStretch = std::clamp (logStretch + 0.03 * walk (random), std::log (0.5), std::log (2.0));
            semitones = std::clamp (semitones + 0.4 * walk (random), -12.0, 12.0);
            float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
            ASSERT_EQ (e.setFactors (&pitch, static_cast<float> (std::exp (logStretch))), 0);
            const int need = e.framesNeeded (512);
            ASSERT_GE (need, 0);
            for (int c = 0; c < 2; ++c)
            {
                in[c].resize (static_cast<std::size_t> (need));
                for (int i = 0; i < need; ++i)
                {
                    const double t = static_cast<double> (taken + i) / 44100.0;
                    double v = 0.0;
                    for (double hz : { 261.63, 329.63, 392.0 })
                        v += 0.2 * std::sin (2.0 * stretchPi * hz * t);
                    in[c][static_cast<std::size_t> (i)] = static_cast<float> (c == 0 ? v : 0.9 * v);
                }
            }
            float* inRows[2] = { in[0].data(), in[1].data() };
            float* outRows[2] = { out[0].data(), out[1].data() };
            ASSERT_EQ (e.process (inRows, need, outRows), 0);
            taken += need;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    const float y = out[c][static_cast<std::size_t> (i)];
                    const float s = y - previous[c];
                    // The first second fades in from the engine's latency.
                    if (b * 512 + i > 44100 && std::fabs (s - slope[c]) > 0.02f && jumps++ == 0)
                        first = (b * 512 + i) / 44100.0;
                    slope[c] = s;
                    previous[c] = y;
                }
        }
        EXPECT_EQ (jumps, 0) << "the first at " << first << " s";
    }
}

namespace
{
/** Sets factors that no engine can serve through both setters, then checks that each is
    refused with `refusal`, that the caller's value is left alone, and that the engine goes on
    rendering finite audio at the factors it had. */
template <typename Engine>
void checkFactorBounds (Engine* e, int refusal)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Bad
    {
        float stretch, pitch;
    };
    const Bad cases[] = {
        { nan, 1.0f }, { 1.0f, nan }, { inf, 1.0f }, { 1.0f, inf }, { 1.0f, -inf }, { -inf, 1.0f },
        { 1e20f, 1.0f }, { 1e20f, 1e-20f }, { 1e-20f, 1e20f }, { 1.0f, 0.0f }, { 0.0f, 1.0f },
        { -1.0f, -1.0f }, { 1.0f, 20.0f }, { 1.0f, 0.05f }, { 100.0f, 1.0f }, { 0.001f, 1.0f },
    };
    const auto x = sine (440.0, 1.0);
    std::vector<float> l (512), r (512);
    float* out[2] = { l.data(), r.data() };
    int position = 0;
    const auto render = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            const int need = e->getFramesNeeded (512);
            ASSERT_GE (need, 0);
            ASSERT_LE (position + need, static_cast<int> (x.size()));
            float* in[2] = { const_cast<float*> (x.data()) + position, const_cast<float*> (x.data()) + position };
            ASSERT_EQ (e->process (in, need, out), 0);
            position += need;
            for (float v : l)
                ASSERT_TRUE (std::isfinite (v));
        }
    };
    float stretch = 1.25f;
    ASSERT_EQ (e->setStretchRefPitchFactor (&stretch, false, 1.0f), 0);
    render (4);
    for (const auto& bad : cases)
    {
        SCOPED_TRACE (testing::Message() << "stretch " << bad.stretch << ", pitch " << bad.pitch);
        float s = bad.stretch, p = bad.pitch;
        EXPECT_EQ (e->setStretchRefPitchFactor (&s, false, bad.pitch), refusal);
        EXPECT_EQ (e->setPitchRefStretchFactor (&p, false, bad.stretch), refusal);
        EXPECT_TRUE (std::memcmp (&s, &bad.stretch, sizeof s) == 0 && std::memcmp (&p, &bad.pitch, sizeof p) == 0)
            << "a refused factor is not written back";
    }
    render (8);
}
} // namespace

TEST (StretchEngines, FactorsNoEngineCanServeAreRefusedOnEveryInterface)
{
    for (int mode = 0; mode <= 5; ++mode)
    {
        SCOPED_TRACE (testing::Message() << "first generation, mode " << mode);
        CDurmixProIf* e = nullptr;
        ASSERT_EQ (CDurmixProIf::CreateInstance (&e, 1024, 2, mode, 44100.0f), 0);
        checkFactorBounds (e, 5000003);
        EXPECT_EQ (e->getMaxFramesNeeded (std::numeric_limits<float>::quiet_NaN(), 1.0f), -1);
        CDurmixProIf::DestroyInstance (&e);
    }
    for (int mode = 0; mode <= 4; ++mode)
    {
        SCOPED_TRACE (testing::Message() << "second generation, mode " << mode);
        CDurmixProV3If* e = nullptr;
        ASSERT_EQ (CDurmixProV3If::CreateInstance (&e, 1024, 2, mode, 44100.0f, 0.1f), 0);
        checkFactorBounds (e, 2);
        CDurmixProV3If::DestroyInstance (e);
    }
}
} // namespace dsp_stretch_real_use_test
