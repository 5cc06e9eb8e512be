// The monophonic PSOLA engines of both generations: first-generation modes 4 and 5,
// second-generation modes 3 and 4.

#include "dsp/stretch/CdurmixUNAROV3.h"
#include "dsp/stretch1/CdurmixUNARO.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_monophonic_engine_test
{
using namespace sonivo::test::dsp;

namespace
{
/** One monophonic engine of either generation behind the calls the tests make. */
struct MonoEngine
{
    MonoEngine (int generation, int mode, int maxBlock = 512, int channels = 1)
    {
        if (generation == 2)
        {
            EXPECT_EQ (CDurmixProV3If::CreateInstance (&v2, maxBlock, channels, mode, 44100.0f, 0.1f), 0);
            mono2 = static_cast<CdurmixUNAROV3*> (v2);
        }
        else
        {
            EXPECT_EQ (CDurmixProIf::CreateInstance (&v1, maxBlock, channels, mode, 44100.0f), 0);
            mono1 = static_cast<CdurmixUNARO*> (v1);
        }
    }
    ~MonoEngine()
    {
        if (v2 != nullptr)
            CDurmixProV3If::DestroyInstance (v2);
        CDurmixProIf::DestroyInstance (&v1);
    }
    int minNeed() const { return mono1 ? mono1->getMinNeed() : mono2->getMinNeed(); }
    int bufferSize() const { return mono1 ? mono1->getAnalysisBufferSize() : mono2->getAnalysisBufferSize(); }
    int setFactors (float* pitch, float stretch)
    {
        return mono1 ? mono1->setPitchRefStretchFactor (pitch, false, stretch) : mono2->setPitchRefStretchFactor (pitch, false, stretch);
    }
    int need (int n) { return mono1 ? mono1->getFramesNeeded (n) : mono2->getFramesNeeded (n); }
    int process (float** in, int n, float** out) { return mono1 ? mono1->process (in, n, out) : mono2->process (in, n, out); }
    int reset() { return mono1 ? mono1->reset() : mono2->reset(); }
    int flush (float** out) { return mono1 ? mono1->flushBuffer (out) : mono2->flushBuffer (out); }
    int stereoMode (int m) { return mono1 ? mono1->setStereoInputMode (m) : mono2->setStereoInputMode (m); }
    bool valid() const { return mono1 != nullptr || mono2 != nullptr; }

    CDurmixProIf* v1 = nullptr;
    CDurmixProV3If* v2 = nullptr;
    CdurmixUNARO* mono1 = nullptr;
    CdurmixUNAROV3* mono2 = nullptr;
};

struct Variant
{
    int generation, mode, bufferSize;
    std::function<int (float stretch, float pitch)> firstNeed; // before any mark exists
    int maxStarved; // blocks that may run out of marks in a steady render
};

const Variant variants[] = {
    // 41·c, sized for stretch 0.1 with pitch 4; the estimate c + block + c·max(1, p)/min(1, s)
    // Both generations' need looks two blocks ahead on the marks: they never run short.
    { 1, 4, 41 * 2048, [] (float s, float p) { return static_cast<int> (2560 + 2048 * std::max (1.0f, p) / std::min (1.0f, s)); }, 0 },
    { 1, 5, 41 * 2048, [] (float s, float p) { return static_cast<int> (2560 + 2048 * std::max (1.0f, p) / std::min (1.0f, s)); }, 0 },
    // What the synthesis holds past its mark (131072 frames less the 8192 kept before it),
    // more than max(2·(c + block) + c / 0.1, minNeed) + 2c: the minimum combined factor 0.1
    // at pitch 4 is a stretch of 0.025, whose two blocks alone read 40960 frames ahead. The
    // estimate c + block + c/min(1, s).
    // With the tracking of a 2048-frame base, at least two of the longest mark distances
    // (2 · 2048 + 32 / 4 + 1): before any mark exists the analysis needs that much to place
    // the second.
    { 2, 3, 131072 - 8192,
      [] (float s, float) { return std::max (2 * 4105, static_cast<int> (2560 + 2048 / std::min (1.0f, s))); }, 0 },
    { 2, 4, 131072 - 8192, [] (float s, float) { return static_cast<int> (2560 + 2048 / std::min (1.0f, s)); }, 0 },
};

TEST (MonophonicEngine, SizesAndMinimumNeed)
{
    for (const auto& v : variants)
    {
        SCOPED_TRACE (::testing::Message() << "generation " << v.generation << " mode " << v.mode);
        MonoEngine e (v.generation, v.mode);
        ASSERT_TRUE (e.valid());
        EXPECT_EQ (e.minNeed(), 5120) << "max(2 · 512, 1.5 · 2048, 2.5 · 2048)";
        EXPECT_EQ (e.bufferSize(), v.bufferSize);
        const std::pair<float, float> factors[] = { { 1.0f, 1.0f }, { 2.0f, 1.0f }, { 0.5f, 1.0f }, { 1.0f, 2.0f }, { 0.5f, 2.0f }, { 0.25f, 1.0f } };
        for (const auto& [s, p] : factors)
        {
            SCOPED_TRACE (::testing::Message() << "stretch " << s << " pitch " << p);
            float pitch = p;
            ASSERT_EQ (e.setFactors (&pitch, s), 0);
            EXPECT_EQ (e.need (512), std::max (5120, v.firstNeed (s, p)));
        }
    }
}

TEST (MonophonicEngine, AcceptsAnyFactorAndStereoMode)
{
    for (const auto& v : variants)
    {
        SCOPED_TRACE (::testing::Message() << "generation " << v.generation << " mode " << v.mode);
        MonoEngine e (v.generation, v.mode, 512, 2);
        float p = 4.0f;
        EXPECT_EQ (e.setFactors (&p, 5.0f), 0) << "combined 20 is accepted";
        EXPECT_FLOAT_EQ (p, 4.0f) << "nothing is written back";
        EXPECT_EQ (e.stereoMode (1), 0);
        MonoEngine mono (v.generation, v.mode, 512, 1);
        EXPECT_EQ (mono.stereoMode (1), 0);
    }
}

TEST (MonophonicEngine, RendersThenFlushesToTheEnd)
{
    std::vector<float> x (44100 * 2);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * static_cast<float> (std::sin (2.0 * stretchPi * 220.0 * static_cast<double> (i) / 44100.0));
    for (const auto& v : variants)
    {
        SCOPED_TRACE (::testing::Message() << "generation " << v.generation << " mode " << v.mode);
        MonoEngine e (v.generation, v.mode);
        std::vector<float> y (512), all;
        all.reserve (x.size() * 2 + 100000);
        float* out[1] = { y.data() };
        float p = 1.0f;
        e.setFactors (&p, 1.5f);
        int position = 0, starved = 0;
        RealtimeAllocationCounter counter;
        for (;;)
        {
            const int need = e.need (512);
            if (position + need > static_cast<int> (x.size()))
                break;
            float* in[1] = { x.data() + position };
            const int status = e.process (in, need, out);
            position += need;
            if (status == -1)
            {
                ++starved; // the analysis places marks with a delay
                continue;
            }
            ASSERT_EQ (status, 0);
            all.insert (all.end(), y.begin(), y.end());
        }
        EXPECT_LE (starved, v.maxStarved) << "after running short the engine asks for enough input";
        int last = 0, calls = 0;
        for (; calls < 1000; ++calls)
        {
            last = e.flush (out);
            if (last < 0)
                break;
            EXPECT_EQ (last, 512);
            all.insert (all.end(), y.begin(), y.end());
        }
        EXPECT_EQ (counter.count(), 0u) << "process and flushBuffer never allocate";
        EXPECT_EQ (last, -1) << "the flush ends";
        EXPECT_GT (calls, 0);
        EXPECT_NEAR (static_cast<double> (all.size()), 1.5 * position, 0.1 * position);
        const double f = measureFrequency (all, 20000, 80000);
        EXPECT_NEAR (centsBetween (f, 220.0), 0.0, 5.0);
    }
}
// At the smallest stretch an engine takes, a block passes hundreds of the marks of a high
// tone: dropping a fixed 128 marks per block let the mark list fill up, and the synthesis ran
// out of marks for good (the analysis then went on past the full list, leaving gaps). A low
// tone has the longest periods, whose grains reach furthest ahead. At pitch 4 and at pitch
// 1/4, every block must render, and the output keep sounding.
TEST (MonophonicEngine, HighAndLowTonesRenderEveryBlockAtTheSmallestStretch)
{
    for (const auto& v : variants)
        for (double hz : { 55.0, 1760.0 })
            for (float pitch : { 4.0f, 0.25f })
            {
                SCOPED_TRACE (::testing::Message() << "generation " << v.generation << " mode " << v.mode << ", " << hz
                                                   << " Hz, pitch " << pitch);
                MonoEngine e (v.generation, v.mode);
                // The smallest stretch taken, to a few per cent.
                float stretch = 1.0f;
                for (float s = 1.0f; s > 0.005f; s *= 0.97f)
                {
                    float p = pitch;
                    if (e.setFactors (&p, s) != 0)
                        break;
                    stretch = s;
                }
                ASSERT_LT (stretch, 0.5f);
                std::vector<float> x, y (512);
                float* out[1] = { y.data() };
                long long position = 0;
                const int blocks = 80;
                int failed = 0;
                double level = 0.0;
                for (int b = 0; b < blocks; ++b)
                {
                    float p = pitch;
                    ASSERT_EQ (e.setFactors (&p, stretch), 0);
                    const int need = e.need (512);
                    ASSERT_GE (need, 0);
                    x.resize (static_cast<std::size_t> (need));
                    for (int i = 0; i < need; ++i)
                        x[static_cast<std::size_t> (i)] = 0.5f * static_cast<float> (std::sin (2.0 * stretchPi * hz * static_cast<double> (position + i) / 44100.0));
                    float* in[1] = { x.data() };
                    if (e.process (in, need, out) != 0)
                        ++failed;
                    position += need;
                    for (float value : y)
                        level += static_cast<double> (value) * value;
                }
                EXPECT_EQ (failed, 0) << "blocks not rendered";
                EXPECT_GT (std::sqrt (level / (blocks * 512.0)), 0.1) << "the output keeps sounding";
            }
}

// The low E of a bass (41.2 Hz) and a tone below it, at factors inside the player's range:
// the first block the engine asks input for must come out. With the tracking of a 2048-frame
// base, the minimum need of 5120 frames left the analysis one mark short, and process
// returned -1 for a block it had asked for.
TEST (MonophonicEngine, ABassToneComesOutFromTheFirstBlock)
{
    struct Case
    {
        double hz;
        float stretch, pitch;
    };
    const Case cases[] = { { 41.2, 1.0f, 1.0f }, { 41.2, 2.0f, 1.82f }, { 41.2, 0.5f, 0.5f }, { 30.0, 1.25f, 1.19f } };
    for (const auto& v : variants)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (::testing::Message() << "generation " << v.generation << " mode " << v.mode << ", " << c.hz
                                               << " Hz, stretch " << c.stretch << ", pitch " << c.pitch);
            MonoEngine e (v.generation, v.mode);
            std::vector<float> x, y (512);
            float* out[1] = { y.data() };
            long long position = 0;
            for (int b = 0; b < 4; ++b)
            {
                float p = c.pitch;
                ASSERT_EQ (e.setFactors (&p, c.stretch), 0);
                const int need = e.need (512);
                x.resize (static_cast<std::size_t> (need));
                for (int i = 0; i < need; ++i)
                    x[static_cast<std::size_t> (i)] = 0.5f * static_cast<float> (std::sin (2.0 * stretchPi * c.hz * static_cast<double> (position + i) / 44100.0));
                float* in[1] = { x.data() };
                ASSERT_EQ (e.process (in, need, out), 0) << "block " << b;
                position += need;
            }
        }
}

TEST (MonophonicEngine, ResetStartsOverWithTheFactorsItHad)
{
    std::vector<float> x (44100);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * static_cast<float> (std::sin (2.0 * stretchPi * 196.0 * static_cast<double> (i) / 44100.0));
    for (const auto& v : variants)
    {
        SCOPED_TRACE (::testing::Message() << "generation " << v.generation << " mode " << v.mode);
        MonoEngine e (v.generation, v.mode);
        float p = 1.25f;
        ASSERT_EQ (e.setFactors (&p, 1.5f), 0);
        // What the engine asks for and gives back, block by block, from the start.
        const auto render = [&]
        {
            std::vector<float> y (512), all;
            float* out[1] = { y.data() };
            int position = 0;
            for (int blocks = 0; blocks < 40; ++blocks)
            {
                const int need = e.need (512);
                if (position + need > static_cast<int> (x.size()))
                    break;
                all.push_back (static_cast<float> (need));
                float* in[1] = { x.data() + position };
                const int status = e.process (in, need, out);
                position += need;
                all.push_back (static_cast<float> (status));
                if (status == 0)
                    all.insert (all.end(), y.begin(), y.end());
            }
            return all;
        };
        const auto first = render();
        ASSERT_EQ (e.reset(), 0);
        const auto again = render();
        ASSERT_GT (first.size(), 20u * 512u);
        EXPECT_TRUE (first == again) << "after a reset the engine renders as it did at first";
    }
}
} // namespace
} // namespace dsp_monophonic_engine_test
