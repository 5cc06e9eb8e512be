/*
 * Runs the two resamplers over made-up signals and checks how many frames come out, when they come
 * out and at what gain, along with clipping, refused arguments and heap use. Both resamplers keep
 * stream state between calls, so most tests feed consecutive blocks to one object and count stream
 * positions themselves. For the factory-made resampler the order within a block matters: ask for
 * the input need, then the output prediction, then process, because processing changes what the
 * first two answer. CFastResample takes a step per output frame and separate channel buffers,
 * where the other takes two rates and interleaved samples.
 */
#include "dsp/resample/CFastResample.h"
#include "dsp/resample/CResampleIf.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_resample_test
{
using namespace sonivo::test::dsp;

namespace
{
const double twoPi = 6.283185307179586;

struct Resampler
{
    // The half length is fixed at 3, which the tests' look-ahead of 8 frames goes with. The status
    // is kept for the caller to assert, since a fatal gtest assertion cannot be used in a
    // constructor.
    Resampler (int maxFrames, int channels, int type = 0)
    {
        status = CResampleIf::CreateInstance (r, 3, maxFrames, channels, type, false);
    }
    // This also holds after a refused creation: the factory then leaves r null, and
    // DestroyInstance accepts null.
    ~Resampler() { CResampleIf::DestroyInstance (r); }
    CResampleBase* r = nullptr;
    int status = -1;
};
} // namespace

TEST (DspResample, OutputCountsHoldBackTheLookAheadOnlyOnce)
{
    Resampler rs (4096, 1);
    ASSERT_EQ (rs.status, 0);
    std::vector<float> in (2048, 0.25f), out (2048);
    // At equal rates a fresh stream keeps 8 frames back: 1024 - 8 = 1016. The next block of 1024
    // releases those 8 and keeps its own last 8, so the count is 1024 from then on.
    EXPECT_EQ (rs.r->getNumOutputFrames (1024, 44100, 44100), 1016);
    EXPECT_EQ (rs.r->process (in.data(), out.data(), 1, 1024, 44100, 44100), 1016);
    EXPECT_EQ (rs.r->getNumOutputFrames (1024, 44100, 44100), 1024);
    EXPECT_EQ (rs.r->process (in.data(), out.data(), 1, 1024, 44100, 44100), 1024);

    CResampleIf::reset (rs.r);
    EXPECT_EQ (rs.r->getNumOutputFrames (1024, 44100, 44100), 1016) << "reset primes again";

    // A first call shorter than the look-ahead yields nothing, but its frames count.
    EXPECT_EQ (rs.r->process (in.data(), out.data(), 1, 4, 44100, 44100), 0);
    // Four of the 8 look-ahead frames are already in, so the need is the other 4 plus 1024, which
    // makes 1028. A need that ignored the stream's state would say 1032.
    const int need = CResampleIf::getNumInputFramesNeeded (rs.r, 1024, 44100, 44100);
    EXPECT_EQ (need, 1028);
    EXPECT_EQ (rs.r->process (in.data(), out.data(), 1, need, 44100, 44100), 1024);
}

// Closes the loop a caller relies on: the need for 1024 frames is asked, exactly that much is fed,
// and the output must match the prediction and reach the request. Six calls in a row show that
// rounding left over from one call does not add up in later ones.
TEST (DspResample, InputNeedsYieldTheRequestedOutput)
{
    struct Case
    {
        float inRate, outRate;
        int firstNeed; // before the first call; -1 when not pinned
    };
    // At a quarter of the rate, 1024 outputs span 4096 inputs and the start costs max(8, 17) = 17
    // more, hence 4113. At equal rates the start costs 8, hence 1032.
    const Case cases[] = {
        { 44100, 11025, 4113 }, // ceil(max(8, 4·4 + 1) + 4096)
        { 44100, 44100, 1032 },
        { 44100, 48000, -1 },
        { 48000, 44100, -1 },
        { 22050, 44100, -1 },
        { 44100, 32000, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inRate << " -> " << c.outRate);
        Resampler rs (8192, 2);
        ASSERT_EQ (rs.status, 0);
        // Silence is enough, as only frame counts are compared. The factor 2 is for the two
        // interleaved channels.
        std::vector<float> in (2 * 8192, 0.0f), out (2 * 8192);
        for (int call = 0; call < 6; ++call)
        {
            const int want = 1024;
            const int need = CResampleIf::getNumInputFramesNeeded (rs.r, want, c.inRate, c.outRate);
            // Only the first need is pinned, because later ones no longer include filling the
            // look-ahead.
            if (call == 0 && c.firstNeed >= 0)
            {
                EXPECT_EQ (need, c.firstNeed);
            }
            ASSERT_LE (need, 8192);
            const int predicted = rs.r->getNumOutputFrames (need, c.inRate, c.outRate);
            const int produced = rs.r->process (in.data(), out.data(), 2, need, c.inRate, c.outRate);
            EXPECT_EQ (predicted, produced) << call;
            EXPECT_GE (produced, want) << call;
            // Input comes in whole frames, so the need is rounded and may yield one output more
            // than asked. A caller's output buffer has to leave room for it.
            EXPECT_LE (produced, want + 1) << call;
        }
    }
}

// Compares each output with the ideal sine at that output's own time, for float samples (type 0)
// and 16-bit samples (type 1). Because the phase comes from running stream positions, a frame lost
// or doubled at a block border shows as an error in everything after it.
TEST (DspResample, ASineKeepsItsShapeAndTimingAcrossRates)
{
    struct Case
    {
        float inRate, outRate;
        double tolerance;
    };
    const Case cases[] = {
        { 44100, 44100, 0.01 }, { 44100, 48000, 0.01 }, { 48000, 44100, 0.01 },
        { 44100, 22050, 0.01 }, { 22050, 44100, 0.01 }, { 44100, 11025, 0.01 },
    };
    for (int type : { 0, 1 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "type " << type << ", " << c.inRate << " -> " << c.outRate);
            Resampler rs (1000, 2, type);
            ASSERT_EQ (rs.status, 0);
            // 500 Hz lies far below half of the lowest rate used, 11025 Hz, so the filter should
            // pass it at full gain at each pair of rates.
            const double freq = 500.0, amplitude = 0.5, scale = type == 0 ? 1.0 : 32767.0;
            std::vector<float> inF (2000), outF (2 * 8000);
            std::vector<int16_t> inI (2000), outI (2 * 8000);
            long inPos = 0, outPos = 0;
            double worst = 0;
            for (int block = 0; block < 40; ++block)
            {
                // Sizes run from 300 to at most 999 frames, which stays within the 1000 the
                // resampler was created for. Block 1 has 337 frames, block 19 has 300 + 703 % 700
                // = 303.
                const int frames = 300 + (block * 37) % 700; // uneven blocks
                for (int j = 0; j < frames; ++j)
                {
                    const double v = amplitude * std::sin (twoPi * freq * (inPos + j) / c.inRate);
                    inF[2 * j] = static_cast<float> (v);
                    // The right channel is the left one negated, so swapped or mixed channels
                    // cannot pass.
                    inF[2 * j + 1] = static_cast<float> (-v);
                    inI[2 * j] = static_cast<int16_t> (std::lrint (v * scale));
                    inI[2 * j + 1] = static_cast<int16_t> (-std::lrint (v * scale));
                }
                inPos += frames;
                // The sample type was chosen at creation, and process has only float pointers in
                // its signature. Integer buffers are therefore passed by casting the pointer, not
                // by converting the samples.
                const int produced = type == 0
                    ? rs.r->process (inF.data(), outF.data(), 2, frames, c.inRate, c.outRate)
                    : rs.r->process (reinterpret_cast<float*> (inI.data()), reinterpret_cast<float*> (outI.data()), 2,
                                     frames, c.inRate, c.outRate);
                for (int j = 0; j < produced; ++j)
                {
                    // Output k lies at input time k / f: no shift, gain 0.99.
                    const double expected = 0.99 * amplitude * std::sin (twoPi * freq * (outPos + j) / c.outRate);
                    const double left = type == 0 ? outF[2 * j] : outI[2 * j] / scale;
                    const double right = type == 0 ? outF[2 * j + 1] : outI[2 * j + 1] / scale;
                    // The first 51 outputs are left out, since the filter there still reaches back
                    // before the start of the stream.
                    if (outPos + j > 50)
                        worst = std::max ({ worst, std::fabs (left - expected), std::fabs (right + expected) });
                }
                outPos += produced;
            }
            EXPECT_LT (worst, c.tolerance);
            // The stream keeps the rate: outputs ≈ inputs · f, less the held-back look-ahead.
            const double f = c.outRate / c.inRate;
            // The look-ahead counts input frames, so it is taken off before scaling by the rate
            // factor.
            EXPECT_NEAR (outPos, (inPos - rs.r->getLookAhead()) * f, 2.0 + f);
        }
}

// The wide passband the first-generation Pro engine uses (cutoff at the Nyquist frequency,
// Kaiser beta 2.5, three zero crossings): its taps sum to a gain that swings with the
// fraction of a frame an output falls at (2.4 % at half a frame), heard as a tone at the rate
// the fraction repeats. With unityGain, a constant comes out constant at every factor; the
// plain filter is the yardstick that the swing is there to be removed.
TEST (DspResample, UnityGainKeepsAConstantConstantAtEveryFraction)
{
    struct Case
    {
        float inRate; // with the output rate 1
        bool unityGain;
        double expectedSwing; // largest output over smallest, less 1, at least
    };
    // At an input rate of 0.7 the outputs fall at 0, 0.7, 1.4, 2.1 and so on, so the fraction runs
    // through ten different values before it repeats. The expected swing is read only for the case
    // without unity gain.
    const Case cases[] = {
        { 0.7f, false, 0.02 }, { 0.7f, true, 0.0 }, { 0.5f, true, 0.0 },
        { 0.93f, true, 0.0 },  { 1.3f, true, 0.0 }, { 2.7f, true, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "input rate " << c.inRate << (c.unityGain ? ", unity gain" : ""));
        Resampler rs (4096, 1);
        ASSERT_EQ (rs.status, 0);
        rs.r->setPassband (1.0f, 2.5f, c.unityGain);
        std::vector<float> in (1024, 0.5f), out (8192);
        float least = 1e9f, most = 0.0f;
        for (int call = 0; call < 4; ++call)
        {
            const int n = rs.r->process (in.data(), out.data(), 1, 1024, c.inRate, 1.0f);
            // The first 16 outputs of the stream are skipped: they still mix in the silence before
            // it and would make the smallest value too low.
            for (int i = call == 0 ? 16 : 0; i < n; ++i)
            {
                least = std::min (least, out[static_cast<std::size_t> (i)]);
                most = std::max (most, out[static_cast<std::size_t> (i)]);
            }
        }
        const double swing = most / static_cast<double> (least) - 1.0;
        if (c.unityGain)
        {
            EXPECT_LT (swing, 1e-5);
            EXPECT_NEAR (most, 0.5 * 0.99, 1e-5) << "the resampler's gain of 0.99";
        }
        else
            EXPECT_GT (swing, c.expectedSwing);
    }
}

TEST (DspResample, IntegerOutputClipsInsteadOfWrapping)
{
    Resampler rs (512, 1, 1);
    ASSERT_EQ (rs.status, 0);
    std::vector<int16_t> in (512), out (1200);
    for (int j = 0; j < 512; ++j)
        in[j] = ((j / 16) % 2 == 0) ? 32767 : -32767; // full-scale square: ringing overshoots
    // The factor is about 2.18, so 512 frames give at most some 1115 outputs, which fit the 1200
    // reserved.
    const int produced = rs.r->process (reinterpret_cast<float*> (in.data()), reinterpret_cast<float*> (out.data()), 1,
                                        512, 44100, 96000);
    ASSERT_GT (produced, 0);
    for (int j = 0; j < produced; ++j)
    {
        // Finds the input frame closest to output j. Output 96 lies at 44.1, so frame 44, which is
        // 12 into its run of 16 and is checked; output 100 lies at 45.94, so frame 46, which is 14
        // into its run and is skipped.
        const int nearest = static_cast<int> (std::lrint (j * 44100.0 / 96000.0));
        if (nearest % 16 > 2 && nearest % 16 < 14) // away from the edges
        {
            // A wrapped overshoot would have the opposite sign, making the product negative. The
            // product is computed in int, where even full scale squared fits.
            ASSERT_GT (out[j] * in[nearest], 0) << j;
        }
    }
}

TEST (DspResample, FactoryRefusesBadHalfLengthsAndTypes)
{
    struct Case
    {
        int halfLength, type, expected;
    };
    // The cases sit on both sides of each limit: half lengths 1 to 120 and types 0 and 1 are
    // accepted, their neighbours 0, 121, -1 and 2 are refused.
    const Case cases[] = { { 0, 0, 5000003 }, { 121, 0, 5000003 }, { 3, 2, 5000003 }, { 3, -1, 5000003 },
                           { 1, 0, 0 }, { 120, 1, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.halfLength << "/" << c.type);
        // Starting from a pointer that is neither null nor valid shows that a refused creation
        // really sets it to null. The destroy call below depends on that.
        CResampleBase* r = reinterpret_cast<CResampleBase*> (0x1);
        EXPECT_EQ (CResampleIf::CreateInstance (r, c.halfLength, 256, 2, c.type, true), c.expected);
        EXPECT_EQ (r == nullptr, c.expected != 0);
        EXPECT_EQ (CResampleIf::DestroyInstance (r), 0);
        EXPECT_EQ (r, nullptr);
    }
}

TEST (DspResample, ProcessAllocatesNothing)
{
    Resampler rs (1024, 2);
    std::vector<float> in (2048, 0.1f), out (8192);
    // The counter starts after the buffers and the resampler exist, so their own allocations are
    // not counted. Changing the output rate in mid-stream and the final reset are.
    RealtimeAllocationCounter counter;
    for (float rate : { 44100.0f, 22050.0f, 96000.0f, 11025.0f })
        for (int i = 0; i < 4; ++i)
            rs.r->process (in.data(), out.data(), 2, 1024, 44100, rate);
    CResampleIf::reset (rs.r);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (DspFastResample, UnitStepDelaysByFourFrames)
{
    for (int mode : { 1, 0 })
    {
        SCOPED_TRACE (mode);
        CFastResample fr (2, 64, mode);
        ASSERT_EQ (fr.init(), 0);
        std::vector<float> all (96);
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<float> (std::sin (0.3 * i) + 0.01 * i);
        std::vector<float> out0 (64), out1 (64);
        float* outs[2] = { out0.data(), out1.data() };
        std::vector<float> produced;
        // The one-frame block is shorter than the delay of four frames, so its output can only
        // come from history kept over from the block before.
        for (int start : { 0, 40, 41, 90 }) // blocks of 40, 1, 49 and 6 frames
        {
            const int frames = (start == 0 ? 40 : start == 40 ? 1 : start == 41 ? 49 : 6);
            // Both channels get equal data in separate buffers, so the second output must match
            // the first exactly.
            std::vector<float> l (all.begin() + start, all.begin() + start + frames), r = l;
            float* ins[2] = { l.data(), r.data() };
            const int n = fr.process (ins, frames, outs, 1.0f);
            ASSERT_EQ (n, frames);
            produced.insert (produced.end(), out0.begin(), out0.begin() + n);
            EXPECT_EQ (std::vector<float> (out1.begin(), out1.begin() + n), std::vector<float> (out0.begin(), out0.begin() + n));
        }
        ASSERT_EQ (produced.size(), all.size());
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ (produced[i], 0.0f);
        for (std::size_t i = 4; i < produced.size(); ++i)
            ASSERT_FLOAT_EQ (produced[i], all[i - 4]) << i;
    }
}

TEST (DspFastResample, StepSetsTheOutputRateAndInterpolatesSmoothly)
{
    CFastResample fr (1, 4096, 1);
    ASSERT_EQ (fr.init(), 0);
    std::vector<float> in (1000), out (4000);
    for (int i = 0; i < 1000; ++i)
        in[i] = static_cast<float> (std::sin (twoPi * i / 50.0));
    float* ins[1] = { in.data() };
    float* outs[1] = { out.data() };
    RealtimeAllocationCounter counter;
    // The step is the distance in input frames between outputs: 1000 / 0.5 = 2000 outputs. With
    // the delay of four, output j shows input time j * 0.5 - 4, so output 108 lies at 50, one full
    // period of the sine.
    const int n = fr.process (ins, 1000, outs, 0.5f);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (n, 2000);
    // From the eighth input frame on, the kernel lies on the input alone.
    for (int j = 16; j < n; ++j)
        ASSERT_NEAR (out[j], std::sin (twoPi * (j * 0.5 - 4.0) / 50.0), 2e-3) << j;
}
} // namespace dsp_resample_test
