// The first-generation Pro engine on signals: every band and channel comes through at
// every frame size, the stream is independent of block sizes and resets, and moving
// factors neither starve nor allocate.

#include "tests/dsp/ProEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_pro_engine_signal_test
{
using namespace sonivo::test::dsp;

TEST (ProEngine, EveryChannelKeepsItsPitchAtEveryFrameSize)
{
    struct Case
    {
        float rate;
        int channels, frame;
    };
    const Case cases[] = {
        { 22050.0f, 1, 1024 }, { 48000.0f, 3, 2048 }, { 96000.0f, 2, 4096 }, { 44100.0f, 7, 2048 },
    };
    const float stretch = 1.25f, pitch = static_cast<float> (std::pow (2.0, 3.0 / 12.0));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        auto e = makePro (c.channels, c.rate);
        EXPECT_EQ (pro (e).getFrameSize(), c.frame);
        const int frames = static_cast<int> (4.0 * c.rate);
        std::vector<std::vector<float>> in (static_cast<std::size_t> (c.channels), std::vector<float> (static_cast<std::size_t> (frames)));
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i)
                in[static_cast<std::size_t> (ch)][static_cast<std::size_t> (i)] =
                    0.4f * static_cast<float> (std::sin (2.0 * stretchPi * (300.0 + 60.0 * ch) * i / c.rate));
        std::vector<std::vector<float>> out (in.size());
        std::vector<std::vector<float>> block (in.size(), std::vector<float> (512));
        std::vector<float*> inPtr (in.size()), outPtr (in.size());
        for (std::size_t ch = 0; ch < in.size(); ++ch)
            outPtr[ch] = block[ch].data();
        int position = 0;
        for (;;)
        {
            float s = stretch;
            ASSERT_EQ (e->setStretchRefPitchFactor (&s, false, pitch), 0);
            const int need = e->getFramesNeeded (512);
            if (position + need > frames)
                break;
            for (std::size_t ch = 0; ch < in.size(); ++ch)
                inPtr[ch] = in[ch].data() + position;
            ASSERT_EQ (e->process (inPtr.data(), need, outPtr.data()), 0);
            position += need;
            for (std::size_t ch = 0; ch < in.size(); ++ch)
                out[ch].insert (out[ch].end(), block[ch].begin(), block[ch].end());
        }
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto& y = out[static_cast<std::size_t> (ch)];
            const double f = measureFrequency (y, static_cast<int> (0.5 * c.rate), static_cast<int> (y.size()) - 4096, c.rate);
            EXPECT_NEAR (centsBetween (f, (300.0 + 60.0 * ch) * pitch), 0.0, 5.0) << "channel " << ch;
        }
    }
}

TEST (ProEngine, TheBandAboveTheSplitComesThroughPsola)
{
    // Harmonics of 220 Hz up to 4.4 kHz: those above the 2 kHz split take the PSOLA path
    // (below it from stretch 4 on, where the split moves to Nyquist). Each must come out near
    // its input level. The written-back pitch carries the hop-grid rounding and PSOLA lays
    // whole-frame periods, so the search spans 1 % around each harmonic.
    std::vector<float> x (44100 * 6);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        for (int k = 1; k <= 20; ++k)
            v += 0.3 / k * std::sin (2.0 * stretchPi * 220.0 * k * static_cast<double> (i) / 44100.0);
        x[i] = static_cast<float> (v);
    }
    auto levelNear = [] (const std::vector<float>& y, double hz)
    {
        double best = 0.0;
        for (double f = 0.99 * hz; f <= 1.01 * hz; f += 1.0)
        {
            double re = 0.0, im = 0.0;
            for (std::size_t i = 88200; i < 110250; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos (2.0 * stretchPi * static_cast<double> (i - 88200) / 22050.0);
                re += w * y[i] * std::cos (2.0 * stretchPi * f * static_cast<double> (i) / 44100.0);
                im += w * y[i] * std::sin (2.0 * stretchPi * f * static_cast<double> (i) / 44100.0);
            }
            best = std::max (best, 4.0 * std::sqrt (re * re + im * im) / 22050.0);
        }
        return best;
    };
    for (float stretch : { 0.8f, 1.25f, 2.0f, 4.0f })
    {
        SCOPED_TRACE (::testing::Message() << "stretch " << stretch);
        auto e = makePro (1);
        const auto y = renderMono (*e, x, stretch, 1.0f);
        ASSERT_GT (y.size(), 140000u);
        for (int k : { 3, 12, 15, 18 })
        {
            const double expected = 0.3 / k;
            EXPECT_NEAR (levelNear (y, 220.0 * k), expected, 0.3 * expected) << "harmonic " << k;
        }
    }
}

TEST (ProEngine, TheOutputDoesNotDependOnTheBlockSize)
{
    // Hops take fixed portions of input whatever the caller's blocks, so any block size
    // yields the same stream.
    const auto x = toneFrom (2000, 80000);
    auto reference = makePro (1);
    const auto expected = renderMono (*reference, x, 1.3f, 1.1f, 512);
    ASSERT_GT (expected.size(), 60000u);
    for (int block : { 64, 333, 1000, 1024 })
    {
        SCOPED_TRACE (block);
        auto e = makePro (1);
        const auto y = renderMono (*e, x, 1.3f, 1.1f, block);
        const std::size_t common = std::min (y.size(), expected.size());
        ASSERT_GT (common, 60000u);
        EXPECT_TRUE (std::equal (y.begin(), y.begin() + static_cast<std::ptrdiff_t> (common), expected.begin()));
    }
}

TEST (ProEngine, AfterResetTheEngineRendersLikeANewOne)
{
    struct Case
    {
        float stretch, pitch;
    };
    const auto x = toneFrom (3000, 60000);
    for (const Case c : { Case { 1.0f, 1.0f }, Case { 1.5f, 0.8f }, Case { 0.7f, 1.5f } })
    {
        SCOPED_TRACE (::testing::Message() << "stretch " << c.stretch << ", pitch " << c.pitch);
        auto fresh = makePro (1);
        const auto expected = renderMono (*fresh, x, c.stretch, c.pitch);
        auto used = makePro (1);
        renderMono (*used, toneFrom (0, 30000), 2.0f, 1.2f);
        float p = c.pitch;
        ASSERT_EQ (used->setPitchRefStretchFactor (&p, false, c.stretch), 0);
        ASSERT_EQ (used->reset(), 0);
        const auto again = renderMono (*used, x, c.stretch, c.pitch);
        ASSERT_EQ (again.size(), expected.size());
        EXPECT_EQ (again, expected);
    }
}

TEST (ProEngine, FactorsMovingEveryBlockNeitherStarveNorAllocate)
{
    // Stretch sweeping 0.5 … 4 and pitch one octave either way, changed before every block
    // as an automated player would; the monophonic engines ride along.
    std::vector<float> x (44100 * 12);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * static_cast<float> (std::sin (2.0 * stretchPi * 440.0 * static_cast<double> (i) / 44100.0))
               + ((i % 11025) < 20 ? 0.5f : 0.0f);
    for (int mode : { 0, 4, 5 })
    {
        SCOPED_TRACE (mode);
        auto e = makePro (2, 44100.0f, mode);
        std::vector<float> l (512), r (512);
        float* out[2] = { l.data(), r.data() };
        std::size_t position = 0;
        int blocks = 0, failures = 0;
        float peak = 0.0f;
        RealtimeAllocationCounter counter;
        for (;; ++blocks)
        {
            const double t = blocks * 512 / 44100.0;
            float stretch = static_cast<float> (0.5 + 3.5 * (0.5 + 0.5 * std::sin (t * 1.4)));
            const float pitch = static_cast<float> (std::pow (2.0, std::sin (t * 2.6)));
            if (e->setStretchRefPitchFactor (&stretch, false, pitch) != 0)
                ++failures;
            const int need = e->getFramesNeeded (512);
            if (position + static_cast<std::size_t> (need) > x.size())
                break;
            float* in[2] = { x.data() + position, x.data() + position };
            if (e->process (in, need, out) != 0)
                ++failures;
            position += static_cast<std::size_t> (need);
            for (std::size_t i = 0; i < l.size(); ++i)
            {
                if (! std::isfinite (l[i]) || ! std::isfinite (r[i]))
                    ++failures;
                peak = std::max (peak, std::fabs (l[i]));
            }
        }
        EXPECT_EQ (counter.count(), 0u);
        EXPECT_EQ (failures, 0);
        EXPECT_GT (blocks, 500);
        EXPECT_GT (peak, 0.3f);
        EXPECT_LT (peak, 2.0f);
    }
}
} // namespace dsp_pro_engine_signal_test
