// The second-generation Pro core (engine mode 0): split frequency, latency, step counts and
// what it does to formants. Its duration, pitch, stability and determinism properties run in
// StretchPropertyTest with the other cores.

#include "dsp/stretch/CDurmixProCore.h"
#include "dsp/stretch/CDurmixProV3.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_pro_core_test
{
using namespace sonivo::test::dsp;

namespace
{
struct ProEngine
{
    CDurmixProV3If* engine = nullptr;
    ProEngine() { EXPECT_EQ (CDurmixProV3If::CreateInstance (&engine, 1024, 2, 0, 44100.0f, 0.1f), 0); }
    ~ProEngine() { CDurmixProV3If::DestroyInstance (engine); }
    CDurmixProCore* core() { return dynamic_cast<CDurmixProCore*> (dynamic_cast<CDurmixProV3*> (engine)->getCore()); }
};

/** A glottal-like pulse train (f0 Hz, decaying pulses) through two resonators at f1 and f2. */
std::vector<float> voice (double f0, double seconds, double f1 = 700.0, double f2 = 2300.0)
{
    const double sr = 44100.0;
    std::vector<float> x (static_cast<std::size_t> (seconds * sr));
    double phase = 0.0;
    double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    auto coefficients = [&] (double f, double bw, double& c1, double& c2)
    {
        const double r = std::exp (-stretchPi * bw / sr);
        c1 = 2.0 * r * std::cos (2.0 * stretchPi * f / sr);
        c2 = -r * r;
    };
    double p1, q1, p2, q2;
    coefficients (f1, 90.0, p1, q1);
    coefficients (f2, 120.0, p2, q2);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        phase += f0 / sr;
        double pulse = 0.0;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            pulse = 1.0;
        }
        const double y1 = pulse + p1 * a1 + q1 * a2;
        a2 = a1;
        a1 = y1;
        const double y2 = y1 + p2 * b1 + q2 * b2;
        b2 = b1;
        b1 = y2;
        x[i] = static_cast<float> (0.004 * (y1 + 0.6 * y2));
    }
    return x;
}

/** Average magnitude spectrum (4096-point frames, Hann), smoothed over `smoothHz`. */
std::vector<double> smoothedSpectrum (const std::vector<float>& x, std::size_t from, std::size_t to, double smoothHz)
{
    const int n = 4096;
    const int bins = n / 2;
    std::vector<double> power (bins, 0.0);
    std::vector<double> re (bins), im (bins);
    for (std::size_t start = from; start + n <= to; start += n)
    {
        // A plain DFT over the bins below 4 kHz is enough here.
        for (int k = 1; k < 372; ++k)
        {
            double a = 0.0, b = 0.0;
            for (int i = 0; i < n; i += 1)
            {
                const double w = 0.5 - 0.5 * std::cos (2.0 * stretchPi * i / n);
                const double v = w * x[start + static_cast<std::size_t> (i)];
                a += v * std::cos (2.0 * stretchPi * k * i / n);
                b -= v * std::sin (2.0 * stretchPi * k * i / n);
            }
            power[static_cast<std::size_t> (k)] += a * a + b * b;
        }
    }
    const int half = static_cast<int> (smoothHz / (44100.0 / n) / 2);
    std::vector<double> s (bins, 0.0);
    for (int k = 1; k < 372; ++k)
    {
        double acc = 0.0;
        int count = 0;
        for (int j = std::max (1, k - half); j <= std::min (371, k + half); ++j, ++count)
            acc += power[static_cast<std::size_t> (j)];
        s[static_cast<std::size_t> (k)] = acc / count;
    }
    return s;
}

double peakHz (const std::vector<double>& s, double lo, double hi)
{
    const double binHz = 44100.0 / 4096.0;
    int best = static_cast<int> (lo / binHz);
    for (int k = best; k <= static_cast<int> (hi / binHz); ++k)
        if (s[static_cast<std::size_t> (k)] > s[static_cast<std::size_t> (best)])
            best = k;
    return best * binHz;
}
} // namespace

TEST (ProCore, SplitFrequencyFollowsTheStretch)
{
    ProEngine e;
    struct Case
    {
        float stretch;
        float expectedHz;
    };
    const Case cases[] = { { 1.0f, 1500.0f }, { 2.0f, 1500.0f }, { 3.0f, 12000.0f }, { 4.0f, 22050.0f }, { 0.5f, 1500.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stretch);
        float s = c.stretch;
        ASSERT_EQ (e.engine->setStretchRefPitchFactor (&s, false, 1.0f), 0);
        EXPECT_FLOAT_EQ (e.core()->getSplitFrequency(), c.expectedHz);
    }
    // Below the minimum combined factor nothing changes.
    float s = 0.05f;
    EXPECT_EQ (e.engine->setStretchRefPitchFactor (&s, false, 1.0f), 2);
    EXPECT_FLOAT_EQ (e.core()->getSplitFrequency(), 1500.0f);
    // One cycle: split, analysis, synthesis, output, and per vocoder frame its 5 steps per
    // channel plus the collecting step; the splitter's hop holds 1, 2 or 4 vocoder hops.
    struct Steps
    {
        float stretch;
        int steps;
    };
    for (const Steps c : { Steps { 1.0f, 4 + 11 }, Steps { 3.0f, 4 + 2 * 11 }, Steps { 5.0f, 4 + 4 * 11 } })
    {
        SCOPED_TRACE (c.stretch);
        float st = c.stretch;
        ASSERT_EQ (e.engine->setStretchRefPitchFactor (&st, false, 1.0f), 0);
        EXPECT_EQ (e.core()->getNumStepsNeeded (0), c.steps);
    }
    EXPECT_EQ (e.core()->getPrimingFrames(), 2048 / 2 + 512 / 2);
}

TEST (ProCore, LatencyPutsAClickBackAtItsInputPosition)
{
    for (float pitch : { 1.0f, 1.33484f })
    {
        SCOPED_TRACE (pitch);
        std::vector<float> x (88200, 0.0f);
        x[30000] = 0.9f;
        x[30001] = -0.5f;
        const StretchRun run = renderStretch (0, x, x, 1.0f, pitch);
        ASSERT_EQ (run.status, 0);
        std::size_t at = 0;
        for (std::size_t i = 0; i < run.left.size(); ++i)
            if (std::fabs (run.left[i]) > std::fabs (run.left[at]))
                at = i;
        EXPECT_NEAR (static_cast<double> (at), 30000.0, 256.0);
    }
}

TEST (ProCore, ClicksKeepTheirStretchedPlacesWhateverHopTheVocoderTakes)
{
    // Eight clicks a beat apart, stretched as the player pre-renders a loop (pitch by
    // reference). At ratios the splitter's hop cannot give exactly, the vocoder runs at a
    // hop of its own (just under the splitter's, or a half or a quarter of it at large
    // ratios). Its latency then counted a whole splitter hop too much: every click came out
    // a stretched hop early and the first one was cut away with the discarded latency.
    constexpr int beat = 22050;
    std::vector<float> x (8 * beat, 0.0f);
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 32; ++i)
            x[static_cast<std::size_t> (k * beat + i)] = 0.8f * (1.0f - i / 32.0f);
    struct Case
    {
        float stretch, pitch;
    };
    for (const Case c : { Case { 1.2f, 1.0f }, Case { 120.0f / 140.0f, 1.0f }, Case { 1.5f, 1.0f },
                          Case { 3.0f, 1.0f }, Case { 2.4f, 1.0f }, Case { 1.2f, 1.4f },
                          Case { 120.0f / 140.0f, 0.8f } })
    {
        SCOPED_TRACE (::testing::Message() << "stretch " << c.stretch << ", pitch " << c.pitch);
        const StretchRun run = renderStretch (0, x, x, c.stretch, c.pitch, 128, FactorReference::pitch);
        ASSERT_EQ (run.status, 0);
        std::vector<float> peaks;
        for (int k = 0; k < 8; ++k)
        {
            SCOPED_TRACE (k);
            const int expected = static_cast<int> (std::lround (k * beat * c.stretch));
            const int from = std::max (0, expected - 3000);
            const int to = std::min (static_cast<int> (run.left.size()), expected + 3000);
            ASSERT_LT (from, to);
            int top = from;
            for (int i = from; i < to; ++i)
                if (std::fabs (run.left[static_cast<std::size_t> (i)]) > std::fabs (run.left[static_cast<std::size_t> (top)]))
                    top = i;
            EXPECT_NEAR (top, expected, 64);
            peaks.push_back (std::fabs (run.left[static_cast<std::size_t> (top)]));
        }
        const float weakestLater = *std::min_element (peaks.begin() + 1, peaks.end());
        EXPECT_GT (peaks[0], 0.5f * weakestLater) << "the first click sounds as the others do";
    }
}

TEST (ProCore, FormantsMoveWithThePitchUnlessTheFormantFactorFollowsIt)
{
    const auto x = voice (120.0, 3.0);
    const auto reference = smoothedSpectrum (x, 22050, 88200, 300.0);
    const double f1 = peakHz (reference, 400.0, 1300.0);
    const double f2 = peakHz (reference, 1700.0, 3000.0);
    ASSERT_NEAR (f1, 700.0, 70.0);
    ASSERT_NEAR (f2, 2300.0, 230.0);
    for (int semitones : { -5, 5 })
    {
        const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
        for (bool follow : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << semitones << " semitones, formant factor " << (follow ? pitch : 1.0f));
            CDurmixProV3If* engine = nullptr;
            ASSERT_EQ (CDurmixProV3If::CreateInstance (&engine, 1024, 1, 0, 44100.0f, 0.1f), 0);
            std::vector<float> y;
            y.reserve (x.size() + 8192);
            std::vector<float> block (512);
            float* out[1] = { block.data() };
            int position = 0;
            for (;;)
            {
                engine->setFormantFactor (follow ? pitch : 1.0f);
                float s = 1.0f;
                engine->setStretchRefPitchFactor (&s, false, pitch);
                const int need = engine->getFramesNeeded (512);
                if (need < 0 || position + need > static_cast<int> (x.size()))
                    break;
                float* in[1] = { const_cast<float*> (x.data()) + position };
                ASSERT_EQ (engine->process (in, need, out), 0);
                position += need;
                y.insert (y.end(), block.begin(), block.end());
            }
            CDurmixProV3If::DestroyInstance (engine);
            const auto shifted = smoothedSpectrum (y, 22050, 88200, 300.0);
            const double scale = follow ? 1.0 : pitch;
            EXPECT_NEAR (peakHz (shifted, 0.6 * f1 * scale, 1.4 * f1 * scale), f1 * scale, 0.1 * f1 * scale);
            EXPECT_NEAR (peakHz (shifted, 0.8 * f2 * scale, 1.2 * f2 * scale), f2 * scale, 0.1 * f2 * scale);
        }
    }
}
} // namespace dsp_pro_core_test
