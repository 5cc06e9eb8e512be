// The cycle driver's restart under a cross-fade (processTransition) and its alignment of an
// input position with an output position (alignPositions).

#include "dsp/basics/tvnfStatus.h"
#include "dsp/stretch/CDurmixEffV3Core.h"
#include "dsp/stretch/CDurmixEffV3mobileCore.h"
#include "dsp/stretch/CDurmixV3Direct.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_block_driver_transition_test
{
using namespace sonivo::test::dsp;

namespace
{
constexpr float rate = 44100.0f;

std::vector<float> sine (int n, double hz, double phase, float amplitude = 0.5f)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * stretchPi * hz * i / rate + phase));
    return x;
}

/** One mono driver around an efficient or mobile core, fed from a signal the way the block
    adapter feeds it: the priming half frame, then getFramesNeededNow frames per block. */
struct Driver
{
    Driver (bool mobile, float stretch, float pitch)
        : direct (mobile ? static_cast<CDurmixCoreBase*> (new CDurmixEffV3mobileCore (1, rate, 0.1f))
                         : static_cast<CDurmixCoreBase*> (new CDurmixEffV3Core (1, rate, 0.1f)),
                  1)
    {
        EXPECT_EQ (direct.init(), 0);
        float s = stretch;
        EXPECT_EQ (direct.setStretchRefPitchFactor (&s, false, pitch), 0);
        block.assign (static_cast<std::size_t> (direct.getWorkLength()), 0.0f);
        rows[0] = block.data();
        output.reserve (1 << 20);
    }

    int prime (const std::vector<float>& x)
    {
        const int n = direct.getPrimingFrames();
        float* in[1] = { const_cast<float*> (x.data()) + position };
        const int r = direct.processFirstHop (in, n, rows);
        position += n;
        append (r);
        return r;
    }

    /** One block; false when the signal has no input left for it. */
    bool step (const std::vector<float>& x)
    {
        const int m = direct.getFramesNeededNow();
        if (position + m > static_cast<int> (x.size()))
            return false;
        float* in[1] = { const_cast<float*> (x.data()) + position };
        append (direct.processBlock (in, m, rows));
        position += m;
        return true;
    }

    void append (int frames)
    {
        output.insert (output.end(), block.begin(), block.begin() + std::max (frames, 0));
    }

    CDurmixV3Direct direct;
    std::vector<float> block;
    float* rows[1] = {};
    std::vector<float> output;
    int position = 0;
};

float maxJump (const std::vector<float>& x, int from, int to)
{
    float m = 0.0f;
    for (int i = std::max (from, 1); i < std::min (to, static_cast<int> (x.size())); ++i)
        m = std::max (m, std::abs (x[static_cast<std::size_t> (i)] - x[static_cast<std::size_t> (i - 1)]));
    return m;
}
} // namespace

TEST (BlockDriverTransition, AlignPositionsRefusesBeforeTheFirstHopAndTooCloseTargets)
{
    struct Case
    {
        const char* name;
        bool primed;
        double inputFrames, outputFrames; // targets beyond the current positions
        bool nullPitch;
        int expected;
    };
    const int fs = 2048;
    const Case cases[] = {
        { "before the first hop", false, 4.0 * fs, 4.0 * fs, false, tvnfErrConfig },
        { "input one frame less one", true, fs - 1.0, 4.0 * fs, false, tvnfErrArgument },
        { "output one frame less one", true, 4.0 * fs, fs - 1.0, false, tvnfErrArgument },
        { "input behind", true, -2.0 * fs, 4.0 * fs, false, tvnfErrArgument },
        { "no pitch", true, 4.0 * fs, 4.0 * fs, true, tvnfErrArgument },
        { "stretch below the minimum", true, 200.0 * fs, 1.0 * fs, false, 2 },
        { "exactly one frame ahead", true, 1.0 * fs, 1.0 * fs, false, tvnfOk },
    };
    for (bool mobile : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (mobile ? " mobile" : " efficient"));
            Driver d (mobile, 1.0f, 1.0f);
            const auto x = sine (20000, 440.0, 0.0);
            if (c.primed)
            {
                d.prime (x);
                for (int i = 0; i < 4; ++i)
                    ASSERT_TRUE (d.step (x));
            }
            int in = 0, out = 0;
            d.direct.getPositions (&in, &out);
            const auto hopsBefore = d.direct.getCore()->getHopState();
            float pitch = 1.0f;
            const int result = d.direct.alignPositions (in + static_cast<int> (c.inputFrames),
                                                        out + static_cast<int> (c.outputFrames),
                                                        c.nullPitch ? nullptr : &pitch, false);
            EXPECT_EQ (result, c.expected);
            if (result != tvnfOk)
            {
                // A refused alignment leaves the factors alone.
                EXPECT_EQ (d.direct.getCore()->getHopState().synthesis, hopsBefore.synthesis);
                EXPECT_EQ (d.direct.getCore()->getHopState().analysis, hopsBefore.analysis);
                EXPECT_FLOAT_EQ (pitch, 1.0f);
            }
        }
}

TEST (BlockDriverTransition, AlignedOutputReachesItsTargetWithTheInput)
{
    struct Case
    {
        bool mobile;
        float stretch, pitch;         // the factors before the alignment
        int inputSpan, outputSpan;    // targets beyond the current positions
    };
    const Case cases[] = {
        { false, 1.0f, 1.0f, 40000, 60000 },  // to 1.5
        { false, 1.5f, 1.0f, 30000, 18000 },  // to 0.6
        { false, 1.0f, 1.25f, 30000, 45000 }, // to 1.5 with a raised pitch
        { false, 1.0f, 0.8f, 20000, 50000 },  // to 2.5 with a lowered pitch
        { true, 1.0f, 1.0f, 40000, 60000 },
        { true, 2.0f, 1.0f, 30000, 15000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.mobile ? "mobile " : "efficient ") << c.stretch << " x " << c.pitch << " -> "
                                         << c.outputSpan << "/" << c.inputSpan);
        Driver d (c.mobile, c.stretch, c.pitch);
        const auto x = sine (200000, 300.0, 0.3);
        d.prime (x);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE (d.step (x));
        int in0 = 0, out0 = 0;
        d.direct.getPositions (&in0, &out0);
        float pitch = c.pitch;
        ASSERT_EQ (d.direct.alignPositions (in0 + c.inputSpan, out0 + c.outputSpan, &pitch, true), tvnfOk);
        EXPECT_NEAR (pitch, c.pitch, 0.05f); // the pitch is only quantised, not replaced
        // The efficient core is told where the input target lies (the mobile one has no
        // transient marks and always reports it reached).
        EXPECT_EQ (d.direct.isTransientPositionReached(), c.mobile);

        const int inputTarget = in0 + c.inputSpan, outputTarget = out0 + c.outputSpan;
        int prevIn = in0, prevOut = out0;
        int markReachedAt = c.mobile ? in0 : -1;
        bool reached = false;
        while (! reached && d.step (x))
        {
            int in = 0, out = 0;
            d.direct.getPositions (&in, &out);
            if (markReachedAt < 0 && d.direct.isTransientPositionReached())
                markReachedAt = in;
            if (in >= inputTarget)
            {
                // The output position where the input crosses its target, between two blocks.
                const double t = in == prevIn ? 1.0 : static_cast<double> (inputTarget - prevIn) / (in - prevIn);
                const double outAtTarget = prevOut + t * (out - prevOut);
                EXPECT_NEAR (outAtTarget, outputTarget, 2.0);
                reached = true;
            }
            prevIn = in;
            prevOut = out;
        }
        EXPECT_TRUE (reached);
        if (! c.mobile)
        {
            EXPECT_NEAR (markReachedAt, inputTarget, d.direct.getCore()->getAnalysisHop());
        }
        EXPECT_TRUE (reached);
    }
}

TEST (BlockDriverTransition, CrossFadesIntoTheNewStreamAndGoesOn)
{
    struct Case
    {
        bool mobile;
        int mode;
        float stretch, pitch;
        bool playing; // an old stream is playing when the transition starts
        double oldHz, newHz, newPhase;
    };
    const Case cases[] = {
        { false, 0, 1.0f, 1.0f, true, 1000.0, 1000.0, stretchPi },    // same tone, opposite phase
        { false, 1, 1.0f, 1.0f, true, 1000.0, 1500.0, 1.0 },          // no speed-up
        { false, 2, 1.0f, 1.0f, true, 1200.0, 800.0, stretchPi / 2.0 },
        { false, 0, 1.5f, 1.0f, true, 900.0, 1300.0, 2.0 },
        { false, 2, 2.5f, 1.0f, true, 1000.0, 700.0, 0.5 },
        { false, 0, 1.0f, 1.25f, true, 800.0, 1000.0, 2.5 },
        { false, 2, 0.7f, 1.0f, true, 1100.0, 1000.0, 1.0 },
        { false, 0, 1.0f, 1.0f, false, 1000.0, 1000.0, 0.0 }, // nothing playing: fades in
        { true, 0, 1.0f, 1.0f, true, 1000.0, 1000.0, stretchPi },
        { true, 2, 1.3f, 1.0f, true, 1000.0, 1400.0, 1.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.mobile ? "mobile" : "efficient") << " mode " << c.mode << " stretch "
                                         << c.stretch << " pitch " << c.pitch << (c.playing ? "" : " idle"));
        Driver d (c.mobile, c.stretch, c.pitch);
        const auto oldSignal = sine (60000, c.oldHz, 0.0);
        if (c.playing)
        {
            d.prime (oldSignal);
            while (d.position < 30000)
                ASSERT_TRUE (d.step (oldSignal));
        }
        const int junction = static_cast<int> (d.output.size());
        const float ownStep = static_cast<float> (0.5 * 2.0 * stretchPi * std::max (c.oldHz, c.newHz) * c.pitch / rate);

        // The new stream: priming plus enough input for the cycles until the fade position.
        const auto newSignal = sine (200000, c.newHz, c.newPhase);
        const int given = d.direct.getCore()->getPrimingFrames() + 4096;
        std::fill (d.block.begin(), d.block.end(), std::numeric_limits<float>::quiet_NaN());
        float* in[1] = { const_cast<float*> (newSignal.data()) };
        int produced = 0;
        {
            RealtimeAllocationCounter counter;
            produced = d.direct.processTransition (in, given, d.rows, c.mode);
            EXPECT_EQ (counter.count(), 0u);
        }
        ASSERT_GT (produced, 0);
        ASSERT_LT (produced, static_cast<int> (d.block.size()));
        // Exactly the returned frames were written.
        for (int i = 0; i < produced; ++i)
            ASSERT_TRUE (std::isfinite (d.block[static_cast<std::size_t> (i)])) << i;
        EXPECT_TRUE (std::isnan (d.block[static_cast<std::size_t> (produced)]));
        d.append (produced);
        d.position = given;

        // The engine goes on with the new stream.
        while (d.position < 60000)
            ASSERT_TRUE (d.step (newSignal));
        const int steadyInput = d.position, steadyOutput = static_cast<int> (d.output.size());
        while (d.position < 150000)
            ASSERT_TRUE (d.step (newSignal));
        const auto& y = d.output;
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_TRUE (std::isfinite (y[i])) << i;

        // No step at the junction or across the fade beyond the tones' own.
        const int fadeLength = d.direct.getCore()->getAnalysisHop() / 4;
        const float fadeJump = maxJump (y, junction, junction + fadeLength + 2);
        EXPECT_LE (fadeJump, 1.5f * ownStep) << "junction at " << junction;
        if (! c.playing)
        {
            EXPECT_NEAR (y[static_cast<std::size_t> (junction)], 0.0f, 1e-6f);
        }

        // A steady tone at the new frequency, moved by the pitch, at a steady level.
        const int from = junction + 3 * 2048;
        const int to = static_cast<int> (y.size()) - 2048;
        ASSERT_GT (to - from, 20000);
        EXPECT_NEAR (centsBetween (measureFrequency (y, from, to), c.newHz * c.pitch), 0.0, 10.0);
        const auto env = envelope (y, 2048);
        const auto [lo, hi] = std::minmax_element (env.begin() + from, env.begin() + to);
        EXPECT_GT (*lo, 0.35f);
        EXPECT_LT (*hi, 0.65f);
        EXPECT_LE (maxJump (y, from, to), 1.3f * ownStep);
        // Output per input frame after the transition follows the stretch.
        const double ratio = static_cast<double> (static_cast<int> (y.size()) - steadyOutput) / (d.position - steadyInput);
        EXPECT_NEAR (ratio, c.stretch, 0.01 * c.stretch);
    }
}

TEST (BlockDriverTransition, ProcessTransitionRefusesBadCalls)
{
    struct Case
    {
        const char* name;
        bool nullIn, nullOut;
        int mode;
        int framesFromPriming; // frames given, relative to the priming half frame
    };
    const Case cases[] = {
        { "no input", true, false, 0, 1000 },
        { "no output", false, true, 0, 1000 },
        { "negative mode", false, false, -1, 1000 },
        { "unknown mode", false, false, 3, 1000 },
        { "less than the priming", false, false, 0, -1 },
        { "more than the input queue holds", false, false, 0, 1 << 20 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Driver d (false, 1.0f, 1.0f);
        const auto x = sine ((1 << 20) + 4096, 500.0, 0.0);
        d.prime (x);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (d.step (x));
        int inBefore = 0, outBefore = 0;
        d.direct.getPositions (&inBefore, &outBefore);
        float* in[1] = { const_cast<float*> (x.data()) };
        const int n = d.direct.getCore()->getPrimingFrames() + c.framesFromPriming;
        EXPECT_EQ (d.direct.processTransition (c.nullIn ? nullptr : in, n, c.nullOut ? nullptr : d.rows, c.mode),
                   tvnfErrArgument);
        // The running stream is untouched.
        int inAfter = 0, outAfter = 0;
        d.direct.getPositions (&inAfter, &outAfter);
        EXPECT_EQ (inAfter, inBefore);
        EXPECT_EQ (outAfter, outBefore);
        EXPECT_TRUE (d.step (x));
    }
}

TEST (BlockDriverTransition, TheNewStreamIsAFreshStartOfItsInput)
{
    // The positions after a restart must describe the output as those of a new driver on the
    // same input do. Without the speed-up (mode 1) the output after the fade must moreover be
    // exactly what the new driver makes of that input once its latency is dropped: no input
    // frame may be lost or repeated on the way. (Larger first hops leave the vocoder's phases
    // on another, equally valid path, so modes 0 and 2 are compared by position only.)
    struct Case
    {
        bool mobile;
        int mode;
        float stretch, pitch;
    };
    const Case cases[] = {
        { false, 1, 1.0f, 1.0f }, { false, 0, 1.0f, 1.0f }, { false, 2, 1.0f, 1.0f }, { false, 1, 1.7f, 1.0f },
        { false, 2, 0.5f, 1.0f }, { false, 1, 0.8f, 1.2f }, { false, 0, 0.8f, 1.2f }, { true, 1, 1.0f, 1.0f },
        { true, 0, 0.6f, 1.0f },  { true, 2, 1.4f, 0.9f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.mobile ? "mobile" : "efficient") << " mode " << c.mode << " stretch "
                                         << c.stretch << " pitch " << c.pitch);
        // A chirp, so that a lost or repeated cycle of input cannot line up again.
        std::vector<float> newSignal (120000);
        for (std::size_t i = 0; i < newSignal.size(); ++i)
        {
            const double t = static_cast<double> (i) / rate;
            newSignal[i] = 0.4f * static_cast<float> (std::sin (2.0 * stretchPi * (300.0 * t + 200.0 * t * t)));
        }

        Driver fresh (c.mobile, c.stretch, c.pitch);
        const int latency = fresh.direct.getOutputLatency();
        fresh.prime (newSignal);
        while (fresh.position < 100000)
            ASSERT_TRUE (fresh.step (newSignal));

        Driver d (c.mobile, c.stretch, c.pitch);
        const auto oldSignal = sine (40000, 700.0, 0.0);
        d.prime (oldSignal);
        while (d.position < 20000)
            ASSERT_TRUE (d.step (oldSignal));
        const int junction = static_cast<int> (d.output.size());
        const int given = d.direct.getCore()->getPrimingFrames() + 4000;
        float* in[1] = { newSignal.data() };
        const int produced = d.direct.processTransition (in, given, d.rows, c.mode);
        ASSERT_GT (produced, 0);
        d.append (produced);
        d.position = given;
        while (d.position < 100000)
            ASSERT_TRUE (d.step (newSignal));

        // Output position of the first frame after the junction (getPositions adds a frame).
        const int frameSize = d.direct.getCore()->getFrameSize();
        int in1 = 0, out1 = 0;
        d.direct.getPositions (&in1, &out1);
        const int firstPosition = out1 - frameSize - (static_cast<int> (d.output.size()) - junction);
        EXPECT_GE (firstPosition, 0);
        EXPECT_LT (firstPosition, 4 * frameSize);

        const int fadeLength = d.direct.getCore()->getAnalysisHop() / 4;
        const int compared = std::min (static_cast<int> (d.output.size()) - junction,
                                       static_cast<int> (fresh.output.size()) - latency - firstPosition)
                             - 1;
        ASSERT_GT (compared, 20000);
        float worst = 0.0f;
        int worstAt = -1;
        for (int j = fadeLength; c.mode == 1 && j < compared; ++j)
        {
            const float e = std::abs (d.output[static_cast<std::size_t> (junction + j)]
                                      - fresh.output[static_cast<std::size_t> (latency + firstPosition + j)]);
            if (e > worst)
            {
                worst = e;
                worstAt = j;
            }
        }
        EXPECT_LT (worst, 1e-4f) << "at " << worstAt;

        // The input position belongs to the output position as in the fresh stream.
        int freshIn = 0, freshOut = 0;
        fresh.direct.getPositions (&freshIn, &freshOut);
        const double stretchUsed = static_cast<double> (d.direct.getCore()->getHopRatio()) * d.direct.getCore()->getInvPitchFactor();
        EXPECT_NEAR (in1 - freshIn, (out1 - freshOut) / stretchUsed, 2.0);
    }
}
} // namespace dsp_block_driver_transition_test
