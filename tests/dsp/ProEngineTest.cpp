// The first-generation Pro engine: latency, factor handling, the split-frequency rule, the
// envelope order handed to the band splitter, and the contract of its block operations.

#include "dsp/basics/tvnfMemory.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CFFTSplit.h"
#include "dsp/stretch1/CDurmixMC.h"
#include "tests/dsp/ProEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_pro_engine_test
{
using namespace sonivo::test::dsp;

namespace
{
/** Replaces the DSP allocator for its lifetime: the n-th allocation from now on fails (n 0:
    none does), and the blocks still held are counted. */
class FailingAllocator
{
public:
    explicit FailingAllocator (int failAt)
    {
        countdown = failAt;
        live = made = 0;
        outerMalloc = tvnfMallocHook;
        outerFree = tvnfFreeHook;
        tvnfMallocHook = allocate;
        tvnfFreeHook = release;
    }
    ~FailingAllocator()
    {
        tvnfMallocHook = outerMalloc;
        tvnfFreeHook = outerFree;
    }
    FailingAllocator (const FailingAllocator&) = delete;
    FailingAllocator& operator= (const FailingAllocator&) = delete;

    static inline long live = 0;
    static inline long made = 0;

private:
    static void* allocate (std::size_t bytes, std::size_t alignment)
    {
        if (countdown > 0 && --countdown == 0)
            return nullptr;
        void* p = outerMalloc (bytes, alignment);
        if (p != nullptr)
        {
            ++live;
            ++made;
        }
        return p;
    }
    static void release (void* p)
    {
        if (p != nullptr)
            --live;
        outerFree (p);
    }

    static inline int countdown = 0;
    static inline void* (*outerMalloc) (std::size_t, std::size_t) = nullptr;
    static inline void (*outerFree) (void*) = nullptr;
};

int firstAbove (const std::vector<float>& x, float level)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs (x[i]) > level)
            return static_cast<int> (i);
    return -1;
}
} // namespace

TEST (ProEngine, ModesZeroAndOneCreateTheSameEngine)
{
    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        auto e = makePro (2, 44100.0f, mode);
        ASSERT_NE (dynamic_cast<CdurmixPro*> (e.get()), nullptr);
        EXPECT_EQ (pro (e).getFrameSize(), 2048);
    }
}

TEST (ProEngine, LatencyIsTheFrameOverThePitchInForceBeforeTheFirstProcess)
{
    struct Case
    {
        float rate, pitch, stretch;
        int frame, latency;
    };
    const Case cases[] = {
        { 44100.0f, 1.0f, 1.0f, 2048, 2048 }, { 44100.0f, 2.0f, 1.0f, 2048, 1024 },
        { 44100.0f, 0.5f, 1.0f, 2048, 4096 }, { 44100.0f, 2.0f, 1.5f, 2048, 1024 },
        { 22050.0f, 1.0f, 1.0f, 1024, 1024 }, { 96000.0f, 2.0f, 1.0f, 4096, 2048 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, pitch " << c.pitch << ", stretch " << c.stretch);
        auto e = makePro (1, c.rate);
        EXPECT_EQ (pro (e).getFrameSize(), c.frame);
        EXPECT_EQ (e->getLatency(), -c.frame) << "F before any factor change";
        float p = c.pitch;
        ASSERT_EQ (e->setPitchRefStretchFactor (&p, false, c.stretch), 0);
        EXPECT_EQ (e->getLatency(), -c.latency);

        // Once processing has started a pitch change no longer moves the deficit; reset
        // brings it back.
        const auto x = toneFrom (0, 40000);
        renderMono (*e, std::vector<float> (x.begin(), x.begin() + 20000), c.stretch, c.pitch);
        const int running = e->getLatency();
        float other = c.pitch * 1.5f;
        ASSERT_EQ (e->setPitchRefStretchFactor (&other, false, c.stretch), 0);
        EXPECT_EQ (e->getLatency(), running);
        p = c.pitch;
        ASSERT_EQ (e->setPitchRefStretchFactor (&p, false, c.stretch), 0);
        EXPECT_EQ (e->reset(), 0);
        EXPECT_EQ (e->getLatency(), -c.latency);
    }
}

TEST (ProEngine, TheLatencyDeficitAlignsOutputWithInput)
{
    // An onset at input frame P comes out at P × stretch: the deficit cancels the engine's
    // internal delay exactly, at pitch 1 and at pitch 2.
    struct Case
    {
        float stretch, pitch;
    };
    const int onset = 30000;
    for (const Case c : { Case { 1.0f, 1.0f }, Case { 1.0f, 2.0f }, Case { 1.5f, 1.0f }, Case { 1.25f, 2.0f },
                          Case { 0.8f, 0.75f } })
    {
        SCOPED_TRACE (::testing::Message() << "stretch " << c.stretch << ", pitch " << c.pitch);
        auto e = makePro (1);
        const auto y = renderMono (*e, toneFrom (onset, 90000), c.stretch, c.pitch);
        const int at = firstAbove (y, 0.25f);
        ASSERT_GT (at, 0);
        EXPECT_NEAR (at, onset * c.stretch, 300.0);
        // The next frame to be delivered stems from input frame (frames delivered) / stretch.
        EXPECT_NEAR (e->getInputPosition(), y.size() / c.stretch, 300.0);
    }
}

TEST (ProEngine, FactorsAreRoundedIntoTheReferenceAndRefusedOutsideTheRange)
{
    struct Case
    {
        float pitch, stretch;
        int status;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 0.05f, 1.0f, tvnfErrArgument }, // combined 0.05
        { 1.0f, 10.0f, 0 },
        { 0.1f, 1.0f, 0 },
        { 2.0f, 5.01f, tvnfErrArgument },
        { nan, 1.0f, tvnfErrArgument },
        { 1.0f, nan, tvnfErrArgument },
        { 0.2f, 40.0f, tvnfErrArgument }, // combined 8, but one hop's output would not fit
        { 0.05f, 2.0f, tvnfErrArgument }, // combined 0.1, but the deficit would not fit
        { 0.25f, 20.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "pitch " << c.pitch << ", stretch " << c.stretch);
        auto e = makePro (1);
        float before = 1.5f;
        ASSERT_EQ (e->setPitchRefStretchFactor (&before, false, 1.0f), 0);
        float p = c.pitch;
        EXPECT_EQ (e->setPitchRefStretchFactor (&p, false, c.stretch), c.status);
        if (c.status != 0)
        {
            EXPECT_FLOAT_EQ (pro (e).getPitchFactor(), before) << "a refusal keeps the old factors";
            EXPECT_EQ (e->getLatency(), -static_cast<int> (2048 / before));
        }
    }

    // A combined factor just above 1/3 (stretch 0.5 at -7 semitones) has no pair of whole
    // hops near the vocoder's 512 frames that gives it exactly: the ratio of the pair in use
    // goes into the reference, within 2 cents of what was asked.
    auto e = makePro (1);
    const float asked = 0.5f * std::pow (2.0f, -7.0f / 12.0f);
    float p = asked;
    ASSERT_EQ (e->setPitchRefStretchFactor (&p, false, 1.0f), 0);
    const auto* mc = pro (e).getVocoder();
    const float ratio = static_cast<float> (mc->getSynthesisHop()) / mc->getAnalysisHop();
    EXPECT_FLOAT_EQ (p, ratio);
    EXPECT_NE (p, asked);
    EXPECT_NEAR (1200.0 * std::log2 (p / asked), 0.0, 2.0);
    float s = asked;
    ASSERT_EQ (e->setStretchRefPitchFactor (&s, false, 1.0f), 0);
    EXPECT_FLOAT_EQ (s, ratio);
    EXPECT_FLOAT_EQ (pro (e).getPitchFactor(), 1.0f);

    // The worst-case need is measured on the engine itself, which is reset afterwards.
    EXPECT_EQ (e->getMaxFramesNeeded (1.0f, 0.05f), -1);
    const int worst = e->getMaxFramesNeeded (0.025f, 4.0f);
    EXPECT_GE (worst, 512 + 20480 + 2048) << "H/2 + F/0.1 + F";
    EXPECT_LE (worst, pro (e).getBufferLength());
    EXPECT_EQ (e->getLatency(), -2048);

    EXPECT_EQ (makePro (1)->setStereoInputMode (1), tvnfErrConfig);
    EXPECT_EQ (makePro (2)->setStereoInputMode (1), 0);
}

TEST (ProEngine, SplitFrequencyGrowsWithLargeStretchesUpToNyquist)
{
    struct Case
    {
        float rate, stretch, pitch, hz;
    };
    const Case cases[] = {
        { 44100.0f, 1.0f, 1.0f, 2000.0f },
        { 44100.0f, 2.5f, 1.0f, 2000.0f },
        { 44100.0f, 3.0f, 1.0f, 6750.0f },
        { 44100.0f, 2.75f, 1.0f, 3906.25f },
        { 44100.0f, 4.0f, 1.0f, 22050.0f }, // 31250 capped at half the rate
        { 96000.0f, 4.0f, 1.0f, 31250.0f },
        { 44100.0f, 4.0f, 0.5f, 22050.0f }, // the stretch decides, not the combined factor
        { 44100.0f, 2.0f, 2.0f, 2000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, stretch " << c.stretch << ", pitch " << c.pitch);
        auto e = makePro (1, c.rate);
        float s = c.stretch;
        ASSERT_EQ (e->setStretchRefPitchFactor (&s, false, c.pitch), 0);
        EXPECT_FLOAT_EQ (pro (e).getSplitFrequency(), c.hz);
        const CFFTSplit& split = *pro (e).getSplitter();
        EXPECT_EQ (split.getSplitBin(), static_cast<int> (std::floor (split.getFftSize() * c.hz / c.rate)));
        const CDurmixMC& mc = *pro (e).getVocoder();
        const int bins = static_cast<int> (std::ceil (static_cast<double> (c.hz) / c.rate * mc.getFrameSize()));
        EXPECT_EQ (mc.getProcessedBins(), std::min (bins, mc.getFrameSize() / 2));
    }
}

TEST (ProEngine, EnvelopeOrderFollowsTheRateAndTheFormantFactor)
{
    struct Case
    {
        float rate;
        int order;
        float formant;
        int splitterOrder;
    };
    const Case cases[] = {
        { 48000.0f, 128, 1.0f, 139 }, { 48000.0f, 128, 2.0f, 69 }, { 44100.0f, 128, 0.5f, 128 },
        { 44100.0f, 100, 4.0f, 25 },  { 44100.0f, 128, 20.0f, 16 }, // at least 16
        { 44100.0f, 4096, 1.0f, 256 }, // at most a quarter of the splitter's FFT
        { 22050.0f, 128, 1.0f, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, order " << c.order << ", formant " << c.formant);
        auto e = makePro (1, c.rate);
        // Either order of the two calls gives the splitter the same order.
        EXPECT_EQ (e->setEnvelopeOrder (c.order), 0);
        EXPECT_EQ (e->setFormantFactor (c.formant), 0);
        EXPECT_EQ (pro (e).getSplitter()->getEnvelopeOrder(), c.splitterOrder);
        auto f = makePro (1, c.rate);
        EXPECT_EQ (f->setFormantFactor (c.formant), 0);
        EXPECT_EQ (f->setEnvelopeOrder (c.order), 0);
        EXPECT_EQ (pro (f).getSplitter()->getEnvelopeOrder(), c.splitterOrder);
        EXPECT_FLOAT_EQ (pro (f).getSplitter()->getFormantFactor(), c.formant);
    }
}

TEST (ProEngine, AShortBlockReturnsMinusOneAndLosesNothing)
{
    // Stretch 0.5 takes two hops of 512 input frames per 512-frame block. Giving one hop's
    // worth fails the block; completing it in a second call must give exactly the output
    // of one complete call (the input the first hop used is not used twice).
    const auto x = toneFrom (1000, 100000);
    auto reference = makePro (1);
    auto broken = makePro (1);
    std::vector<float> a (512), b (512);
    float* outA[1] = { a.data() };
    float* outB[1] = { b.data() };
    std::size_t posA = 0, posB = 0;
    int shortBlocks = 0;
    for (int block = 0; block < 60; ++block)
    {
        float p = 1.0f;
        reference->setPitchRefStretchFactor (&p, false, 0.5f);
        broken->setPitchRefStretchFactor (&p, false, 0.5f);
        const int needA = reference->getFramesNeeded (512);
        float* inA[1] = { const_cast<float*> (x.data()) + posA };
        ASSERT_EQ (reference->process (inA, needA, outA), 0);
        posA += static_cast<std::size_t> (needA);

        int needB = broken->getFramesNeeded (512);
        if (block >= 10 && needB >= 1024)
        {
            float* inB[1] = { const_cast<float*> (x.data()) + posB };
            b.assign (512, 9.0f);
            ASSERT_EQ (broken->process (inB, 512, outB), -1);
            EXPECT_EQ (b[0], 9.0f) << "nothing is delivered";
            posB += 512;
            ++shortBlocks;
            needB = broken->getFramesNeeded (512);
        }
        float* inB[1] = { const_cast<float*> (x.data()) + posB };
        ASSERT_EQ (broken->process (inB, needB, outB), 0);
        posB += static_cast<std::size_t> (needB);
        ASSERT_EQ (posA, posB) << "block " << block;
        ASSERT_EQ (a, b) << "block " << block;
    }
    EXPECT_GT (shortBlocks, 10);

    // Input beyond the queue is refused whole.
    std::vector<float> huge (static_cast<std::size_t> (pro (broken).getBufferLength() + 1), 0.1f);
    float* inHuge[1] = { huge.data() };
    EXPECT_EQ (broken->process (inHuge, static_cast<int> (huge.size()), outB), tvnfErrArgument);
}

TEST (ProEngine, ABlockLongerThanTheQueueIsTakenInAsTheHopsUseIt)
{
    // At stretch 1/64 and pitch 16 a block of 1024 frames asks for more input than the queue
    // holds. Every third block is asked for that way but rendered at stretch 26 and pitch
    // 0.377, which uses a small part of it: the rest is more than the queue holds, and hops
    // must run ahead on it rather than lose it. Every block renders, and every frame handed
    // over is kept (used by a hop or queued).
    auto e = makePro (1);
    const int queue = pro (e).getBufferLength();
    std::vector<float> x, out (1024);
    float* o[1] = { out.data() };
    long long handed = 0;
    int longest = 0;
    for (int b = 0; b < 12; ++b)
    {
        SCOPED_TRACE (::testing::Message() << "block " << b);
        float p = 16.0f;
        ASSERT_EQ (e->setPitchRefStretchFactor (&p, false, 1.0f / 64.0f), 0);
        const int need = e->getFramesNeeded (1024);
        longest = std::max (longest, need);
        if (b % 3 == 2)
        {
            p = 0.377f;
            ASSERT_EQ (e->setPitchRefStretchFactor (&p, false, 26.0f), 0);
        }
        x.resize (static_cast<std::size_t> (need));
        for (int i = 0; i < need; ++i)
            x[static_cast<std::size_t> (i)] = 0.5f * static_cast<float> (std::sin (2.0 * stretchPi * 110.0 * static_cast<double> (handed + i) / 44100.0));
        float* in[1] = { x.data() };
        ASSERT_EQ (e->process (in, need, o), 0);
        handed += need;
        EXPECT_EQ (pro (e).getInputFramesKept(), handed);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
    EXPECT_GT (longest, queue) << "a block asks for more than the queue holds";
}

TEST (ProEngine, FlushDeliversTheTailThenReportsTheEnd)
{
    auto e = makePro (1);
    const auto x = toneFrom (0, 30000);
    std::vector<float> y, out (512);
    float* o[1] = { out.data() };
    EXPECT_EQ (e->flushBuffer (o), -1) << "nothing processed yet";
    std::size_t position = 0;
    for (;;)
    {
        float s = 1.25f;
        e->setStretchRefPitchFactor (&s, false, 1.0f);
        const int need = e->getFramesNeeded (512);
        if (position + static_cast<std::size_t> (need) > x.size())
            break;
        float* in[1] = { const_cast<float*> (x.data()) + position };
        ASSERT_EQ (e->process (in, need, o), 0);
        position += static_cast<std::size_t> (need);
        y.insert (y.end(), out.begin(), out.end());
    }
    int calls = 0;
    for (int got = e->flushBuffer (o); got > 0; got = e->flushBuffer (o), ++calls)
    {
        ASSERT_LE (got, 512);
        y.insert (y.end(), out.begin(), out.begin() + got);
    }
    EXPECT_GT (calls, 0);
    EXPECT_NEAR (static_cast<double> (y.size()), position * 1.25, 512.0);
    EXPECT_EQ (e->flushBuffer (o), -1);
    // The tone reaches the end of the output.
    double tail = 0.0;
    for (std::size_t i = y.size() - 1024; i < y.size() - 512; ++i)
        tail += y[i] * y[i];
    EXPECT_GT (std::sqrt (tail / 512), 0.2);
}

TEST (ProEngine, RunningOutOfMemoryWhileCreatingFailsCleanly)
{
    // Whichever allocation fails, creation reports 1000001, leaves no engine and frees all
    // it obtained.
    for (int mode : { 0, 2, 4 })
    {
        long needed = 0;
        {
            FailingAllocator counting (0);
            CDurmixProIf* engine = nullptr;
            ASSERT_EQ (CDurmixProIf::CreateInstance (&engine, 512, 2, mode, 44100.0f), 0);
            needed = FailingAllocator::made;
            EXPECT_EQ (CDurmixProIf::DestroyInstance (&engine), 0);
            EXPECT_EQ (FailingAllocator::live, 0);
        }
        ASSERT_GT (needed, 4);
        for (long failAt : { 1L, needed / 4, needed / 2, needed - 1, needed })
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << ", allocation " << failAt << " of " << needed << " fails");
            FailingAllocator allocator (static_cast<int> (failAt));
            CDurmixProIf* engine = reinterpret_cast<CDurmixProIf*> (0x1);
            int status = -1;
            EXPECT_NO_THROW (status = CDurmixProIf::CreateInstance (&engine, 512, 2, mode, 44100.0f));
            EXPECT_EQ (status, tvnfErrMemory);
            EXPECT_EQ (engine, nullptr);
            EXPECT_EQ (FailingAllocator::live, 0) << "blocks left behind";
        }
    }
}
} // namespace dsp_pro_engine_test
