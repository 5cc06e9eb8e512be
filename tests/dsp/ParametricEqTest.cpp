/*
 * Drives a parametric equaliser through its interface with sines, noise and silence, and checks
 * what comes out against the magnitude response it reports, against a second instance or against
 * fixed limits. The small owner struct creates an instance and destroys it at the end of its
 * scope, so a test or case begins with fresh filter registers. Settings go in by index (0
 * frequency, 1 Q, 2 gain) and stay in force for the process calls that follow. The registers carry
 * over from block to block, so tests that compare two instances must give both the same settings
 * and the same audible history. The two glide tests go further and move a setting between blocks
 * while a tone plays.
 */
#include "dsp/eq/CParametricEqIf.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_parametric_eq_test
{
using namespace sonivo::test::dsp;

namespace
{
const double twoPi = 6.283185307179586;
constexpr float rate = 44100.0f;

// Owns one instance for the length of a scope. It must not be copied: both copies would pass the
// same pointer to DestroyInstance.
struct Eq
{
    // The member initialisers run before this body, so CreateInstance gets a reference to a null
    // pointer and its result replaces the -1 in status.
    explicit Eq (int channels = 2) { status = CParametricEqIf::CreateInstance (eq, channels, rate); }
    // After a refused creation the pointer is null; DestroyInstance answers that with an error
    // code, which is ignored here.
    ~Eq() { CParametricEqIf::DestroyInstance (eq); }
    CParametricEqIf* operator->() { return eq; }
    CParametricEqIf* eq = nullptr;
    int status = -1;
};

/** Gain in dB of a rendered sine, measured after the filter has settled. */
double measuredGainDb (CParametricEqIf* eq, double frequency)
{
    // 8820 frames are 0.2 s at 44100 Hz, so whole periods fit for any multiple of 5 Hz: 50 Hz
    // gives 10 periods, 18000 Hz gives 3600. A new probe frequency should keep to that, or the two
    // energies cover broken periods.
    const int settle = 20000, measure = 8820; // whole periods of every test frequency
    std::vector<float> x (settle + measure);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (std::sin (twoPi * frequency * i / rate));
    // The output has buffers of its own, because the input is read again below for its energy. Two
    // channels are supplied to suit the default two-channel instance, but only the first is
    // measured.
    std::vector<float> y (x.size()), x2 = x, y2 (x.size());
    float* in[2] = { x.data(), x2.data() };
    float* out[2] = { y.data(), y2.data() };
    EXPECT_EQ (eq->process (in, out, static_cast<int> (x.size())), 0);
    double ein = 0, eout = 0;
    for (int i = settle; i < settle + measure; ++i)
    {
        ein += x[i] * x[i];
        eout += y[i] * y[i];
    }
    // The sums are energies, hence 10 and not 20 times the logarithm: an output at a hundredth of
    // the amplitude has 1/10000 of the energy, which gives -40 dB.
    return 10.0 * std::log10 (eout / ein);
}
} // namespace

// Pins the defaults that other tests build on when they set no type or frequency. The -28.5 dB at
// 5000 Hz agrees with tangent prewarping: tan(pi·5000/44100) / tan(pi·1000/44100) is about 5.21,
// and a second-order low-pass with Q 1 is 28.5 dB down at that ratio, against 27.8 dB at a plain
// ratio of 5.
TEST (DspParametricEq, AFreshInstanceIsASecondOrderLowPassAt1kHz)
{
    Eq eq;
    ASSERT_EQ (eq.status, 0);
    EXPECT_EQ (eq->getFilterType(), 1);
    EXPECT_FALSE (eq->getBypass());
    EXPECT_TRUE (eq->getDenormalNoise());
    EXPECT_NEAR (eq->getMagnitudeResponse (100), 0.0f, 0.1f);
    EXPECT_NEAR (eq->getMagnitudeResponse (1000), 0.0f, 0.05f) << "corner gain equals Q = 1";
    EXPECT_NEAR (eq->getMagnitudeResponse (5000), -28.5f, 0.3f);
}

// Makes two separate comparisons per case: the rendered sine against the reported response, which
// ties the audio path to the formula, and the reported response against a known figure, which
// catches both being wrong in the same way.
TEST (DspParametricEq, RenderedSinesFollowTheTransferFunction)
{
    struct Case
    {
        int type;
        float frequency, q, gain;
        double probe, expectedDb; // NAN: only compare with the transfer function
    };
    // Every type from 0 to 12 appears at least once. The figures follow from the filter shapes: a
    // second-order high-pass a decade below its corner passes 0.1² = 0.01, or -40 dB, and type 9
    // probed at its own frequency shows its full gain, 12 or -18 dB.
    const Case cases[] = {
        { 1, 1000, 1, 0, 5000, -28.5 },
        { 0, 2000, 1, 0, 500, NAN },
        { 2, 2000, 1, 0, 200, NAN },
        { 3, 1000, 0.707f, 0, 100, -40.0 },
        { 4, 2000, 2, 0, 2000, 0.0 },
        { 5, 1000, 1, 12, 100, NAN },
        { 6, 500, 0.707f, -9, 50, -9.0 },
        { 7, 3000, 1, 6, 15000, NAN },
        { 8, 4000, 0.707f, 6, 18000, 6.0 },
        { 9, 1500, 4, 12, 1500, 12.0 },
        { 9, 1500, 4, -18, 1500, -18.0 },
        { 10, 1000, 1, 0, 1000, NAN },
        { 11, 1000, 1, 0, 3000, 0.0 },
        { 12, 1000, 1, 0, 700, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.probe << " Hz");
        Eq eq;
        eq->setFilterType (c.type);
        ASSERT_EQ (eq->setParameter (0, c.frequency), 0);
        ASSERT_EQ (eq->setParameter (1, c.q), 0);
        ASSERT_EQ (eq->setParameter (2, c.gain), 0);
        const double response = eq->getMagnitudeResponse (static_cast<float> (c.probe));
        const double measured = measuredGainDb (eq.eq, c.probe);
        // At the centre of the notch both values are logarithms of almost nothing, so their
        // difference in dB would be meaningless and only an upper bound is tested. An output of
        // exact zero gives minus infinity, which still passes.
        if (c.type == 10)
        {
            EXPECT_LT (measured, -40.0) << "the notch removes its centre";
        }
        else
        {
            EXPECT_NEAR (measured, response, 0.1);
        }
        // EXPECT_NEAR fails whenever NAN takes part, so cases without a known figure have to skip
        // it.
        if (! std::isnan (c.expectedDb))
        {
            EXPECT_NEAR (response, c.expectedDb, 0.6);
        }
    }
}

// Looks at the extreme ends, 0 Hz and half the sample rate, where a sine measurement is of little
// use; only the reported response is read.
TEST (DspParametricEq, FirstOrderShelvesKeepTheirDocumentedEnds)
{
    Eq eq;
    eq->setFilterType (7);
    for (float gain : { -24.0f, -3.0f, 0.5f, 12.0f, 24.0f })
    {
        SCOPED_TRACE (gain);
        ASSERT_EQ (eq->setParameter (2, gain), 0);
        EXPECT_NEAR (eq->getMagnitudeResponse (0), 0.0f, 1e-4f) << "DC gain is exactly one";
    }

    // The same instance goes on from the loop, which left the gain at 24, so frequency and gain
    // are both set anew.
    eq->setFilterType (5);
    eq->setParameter (0, 1000);
    eq->setParameter (2, 12);
    // The ends differ from an ideal 12 and 0 dB: the expected values are 11.5 dB at DC and -0.4 dB
    // at 22050 Hz, and a change of formula that moves them shows up here.
    EXPECT_NEAR (eq->getMagnitudeResponse (0), 11.5f, 0.1f);
    EXPECT_NEAR (eq->getMagnitudeResponse (22050), -0.4f, 0.1f);
}

TEST (DspParametricEq, ParametersOutsideTheirRangesAreRefused)
{
    struct Case
    {
        int index;
        float value;
        int expected;
    };
    // Each range is tried just outside and exactly on both limits, which shows that the limits
    // themselves are accepted: 10 to 20000, 0.1 to 24 and -96 to 24. NAN has a row because every
    // ordered comparison with it is false, so a check written as "below the minimum or above the
    // maximum" would let it through.
    const Case cases[] = {
        { 0, 9.9f, 2 }, { 0, 20000.1f, 2 }, { 0, 10.0f, 0 }, { 0, 20000.0f, 0 },
        { 1, 0.09f, 2 }, { 1, 24.1f, 2 }, { 1, 0.1f, 0 }, { 1, 24.0f, 0 },
        { 2, -96.1f, 2 }, { 2, 24.1f, 2 }, { 2, -96.0f, 0 }, { 2, 24.0f, 0 },
        { 0, NAN, 2 }, { 3, 1.0f, 2 }, { -1, 1.0f, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.index << " = " << c.value);
        Eq eq;
        // This also runs for the indices 3 and -1, so getParameter has to cope with an unknown
        // index and give the same answer both times.
        const float before = eq->getParameter (c.index);
        const float responseBefore = eq->getMagnitudeResponse (3000);
        EXPECT_EQ (eq->setParameter (c.index, c.value), c.expected);
        if (c.expected == 0)
        {
            // Exact equality: the value must be kept as given, without rounding or conversion.
            EXPECT_EQ (eq->getParameter (c.index), c.value);
        }
        else
        {
            EXPECT_EQ (eq->getParameter (c.index), before);
            // An unchanged getter is not enough; the response shows that the coefficients were not
            // recomputed from the refused value either.
            EXPECT_EQ (eq->getMagnitudeResponse (3000), responseBefore);
        }
    }
}

TEST (DspParametricEq, FactoryAndProcessRefuseBadArguments)
{
    // A pointer that is not null at the start proves that a refused creation writes null to it.
    // The address is never dereferenced.
    CParametricEqIf* eq = reinterpret_cast<CParametricEqIf*> (0x1);
    EXPECT_EQ (CParametricEqIf::CreateInstance (eq, 0, rate), 2);
    EXPECT_EQ (eq, nullptr);
    EXPECT_EQ (CParametricEqIf::DestroyInstance (eq), 2);

    Eq good (1);
    std::vector<float> x (8, 1.0f);
    float* ptrs[1] = { x.data() };
    EXPECT_EQ (good->process (nullptr, ptrs, 8), 2);
    EXPECT_EQ (good->process (ptrs, nullptr, 8), 2);
    EXPECT_EQ (good->process (ptrs, ptrs, 0), 2);
    // The zero-length call had valid pointers to this buffer, so filtering even part of it would
    // show as values other than 1.
    EXPECT_EQ (x, std::vector<float> (8, 1.0f)) << "nothing written";
}

// One instance never enters bypass and serves as the reference for the other. The comparisons are
// exact, so bypassed blocks must also come out without the denormal noise, which is on by default.
TEST (DspParametricEq, BypassCopiesOrLeavesAndFreezesTheState)
{
    const auto signal = randomSignal (256, 3);
    auto run = [&] (CParametricEqIf* eq, std::vector<float>& buffer)
    {
        float* p[1] = { buffer.data() };
        return eq->process (p, p, static_cast<int> (buffer.size()));
    };

    Eq reference (1), bypassed (1);
    auto a = signal, b = signal;
    // Both instances filter the same block first, so that the registers hold something other than
    // zero when bypass begins.
    run (reference.eq, a);
    run (bypassed.eq, b);

    bypassed->setBypass (true);
    auto untouched = signal;
    ASSERT_EQ (run (bypassed.eq, untouched), 0);
    EXPECT_EQ (untouched, signal) << "in place: left as it is";

    auto source = signal;
    std::vector<float> copy (256, 0.0f);
    float* in[1] = { source.data() };
    float* out[1] = { copy.data() };
    ASSERT_EQ (bypassed->process (in, out, 256), 0);
    EXPECT_EQ (copy, signal) << "out of place: copied";

    // The bypassed instance has by now been given two more blocks of 256 frames than the
    // reference. The next outputs match only if those blocks left its registers alone.
    bypassed->setBypass (false);
    auto next1 = signal, next2 = signal;
    run (reference.eq, next1);
    run (bypassed.eq, next2);
    EXPECT_EQ (next1, next2) << "leaving bypass resumes from the frozen registers";
}

TEST (DspParametricEq, ChannelsRunInPairsGiveWhatOneChannelAloneGives)
{
    // Three channels: the first two run as a pair, the third alone, then a fresh one-channel
    // instance; every one gets the same input, in place or not, in blocks of odd sizes.
    const auto signal = randomSignal (700, 5);
    for (int type : { 1, 3, 4, 6, 9, 12 })
        for (bool noise : { true, false })
            for (bool inPlace : { true, false })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << (noise ? " noise" : "")
                                                 << (inPlace ? " in place" : ""));
                Eq three (3), one (1);
                for (auto* e : { three.eq, one.eq })
                {
                    e->setFilterType (type);
                    e->setParameter (0, 3000.0f);
                    e->setParameter (1, 2.0f);
                    e->setParameter (2, 9.0f);
                    e->setDenormalNoise (noise);
                }
                // Four copies of one signal: 0 to 2 go to the three-channel instance and 3 to the
                // single one, so that in-place work on one cannot disturb another.
                std::vector<std::vector<float>> x (4, signal), y (4, std::vector<float> (signal.size()));
                // The sizes run 1, 4, 13, 40, 121, 364 and a last block cut to 157, which makes
                // 700. State must therefore carry over correctly between blocks of very different
                // lengths.
                for (int start = 0, size = 1; start < (int) signal.size(); start += size, size = size * 3 + 1)
                {
                    const int n = std::min (size, (int) signal.size() - start);
                    float* in[4];
                    float* out[4];
                    for (int c = 0; c < 4; ++c)
                    {
                        in[c] = x[(size_t) c].data() + start;
                        out[c] = (inPlace ? x[(size_t) c] : y[(size_t) c]).data() + start;
                    }
                    ASSERT_EQ (three->process (in, out, n), 0);
                    ASSERT_EQ (one->process (in + 3, out + 3, n), 0);
                }
                const auto& result = inPlace ? x : y;
                // The floats must be equal to the bit, so the paired path has to do the same
                // arithmetic in the same order as the single one.
                EXPECT_EQ (result[0], result[3]);
                EXPECT_EQ (result[1], result[3]);
                EXPECT_EQ (result[2], result[3]);
            }
}

// The reset must clear the registers but keep type and gain: an instance that fell back to its
// defaults would no longer match the fresh one, which has the same settings.
TEST (DspParametricEq, ResetStartsTheNextBlockFromZeroState)
{
    Eq fresh (1), used (1);
    for (auto* e : { fresh.eq, used.eq })
    {
        e->setFilterType (9);
        e->setParameter (2, 12);
    }
    // The loud block fills the registers; without it the test would pass even if reset did
    // nothing.
    std::vector<float> loud (512, 0.9f);
    float* p[1] = { loud.data() };
    used->process (p, p, 512);
    used->reset();

    const auto signal = randomSignal (128, 4);
    auto a = signal, b = signal;
    float* pa[1] = { a.data() };
    float* pb[1] = { b.data() };
    fresh->process (pa, pa, 128);
    used->process (pb, pb, 128);
    EXPECT_EQ (a, b);
}

TEST (DspParametricEq, SilenceWithNoiseStaysFarAboveTheDenormalRange)
{
    for (bool noise : { true, false })
    {
        SCOPED_TRACE (noise);
        Eq eq (2);
        eq->setDenormalNoise (noise);
        std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
        float* p[2] = { l.data(), r.data() };
        ASSERT_EQ (eq->process (p, p, 4096), 0);
        float peak = 0.0f, smallest = 1.0f;
        for (float v : l)
        {
            peak = std::max (peak, std::fabs (v));
            // Exact zeros are left out, since zero is not a denormal number and would pull the
            // minimum down to 0.
            if (v != 0.0f)
                smallest = std::min (smallest, std::fabs (v));
        }
        if (noise)
        {
            EXPECT_GT (peak, 1e-22f);
            EXPECT_LT (peak, 1e-18f);
            // FLT_MIN is about 1.2e-38, so the limit is about 1.2e-32: far above the denormal
            // range, yet far below the peaks of 1e-22 to 1e-18 allowed above.
            EXPECT_GT (smallest, FLT_MIN * 1e6f);
        }
        else
        {
            EXPECT_EQ (peak, 0.0f);
        }
    }
}

TEST (DspParametricEq, ASectionSweptWhileATonePlaysStaysWithinTheTonesLevel)
{
    // A 441 Hz tone at 0.35 through one section at 5000 Hz, Q 0.5; then the frequency (or Q)
    // moves in 16 steps of 64 frames, by equal ratios or equal differences, as a smoothed
    // control moves it. A direct form turns its old state into a burst: a low-pass taken
    // down to 20 Hz by equal steps in hertz (the last from 331 Hz) thumps to 0.63. Nothing
    // may rise more than 1 dB above the tone, and nothing may be left of the move but the
    // filtered tone: no offset in the last 0.4 s.
    struct Case
    {
        int type;
        bool frequency; // else Q
        float to;
        bool equalRatios;
    };
    const Case cases[] = {
        { 1, true, 20, false }, { 1, true, 20, true },     { 3, true, 20, true },
        { 3, true, 20000, true }, { 4, true, 20, true },   { 10, true, 20, true },
        { 4, true, 20000, true }, { 1, false, 3, false }, { 4, false, 0.1f, false },
    };
    // The move starts at the first block at or after frame 13230, which is frame 13248 (207 · 64),
    // and its 16th step falls at frame 14208.
    constexpr int before = 13230, length = 44100, step = 64;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << (c.frequency ? " frequency to " : " Q to ")
                                         << c.to << (c.equalRatios ? ", equal ratios" : ", equal steps"));
        Eq eq (1);
        eq->setFilterType (c.type);
        eq->setParameter (0, 5000.0f);
        eq->setParameter (1, 0.5f);
        // Must equal the start values set just above, or the first step would be a jump of another
        // size.
        const float from = c.frequency ? 5000.0f : 0.5f;
        float peak = 0.0f;
        double offset = 0.0;
        std::vector<float> block (step);
        float* p[1] = { block.data() };
        for (int at = 0; at < length; at += step)
        {
            // Counts the steps from 1. Blocks before the move give 1 or less, partly because
            // integer division truncates towards zero (frame 13184 also gives 1), so the test on
            // the position is needed as well.
            const int k = (at - before) / step + 1;
            if (at >= before && k <= 16)
            {
                const float t = static_cast<float> (k) / 16.0f;
                // The last step takes the target itself, since a rounded power could land just
                // beyond a range limit such as 20000 and be refused. From 5000 to 20 Hz, equal
                // differences go down 311.25 Hz a step, while equal ratios divide by about 1.41
                // and reach about 28 Hz at step 15.
                const float value = k == 16 ? c.to
                                    : c.equalRatios ? from * std::pow (c.to / from, t)
                                                    : from + (c.to - from) * t;
                ASSERT_EQ (eq->setParameter (c.frequency ? 0 : 1, value), 0);
            }
            for (int i = 0; i < step; ++i)
                block[(size_t) i] = static_cast<float> (0.35 * std::sin (twoPi * 441.0 * (at + i) / rate));
            ASSERT_EQ (eq->process (p, p, step), 0);
            for (int i = 0; i < step; ++i)
            {
                peak = std::max (peak, std::fabs (block[(size_t) i]));
                if (at + i >= length - 17600) // 176 whole periods of the tone
                    offset += block[(size_t) i] / 17600.0;
            }
        }
        // 1.122 is 1 dB as an amplitude ratio, so the limit is about 0.393. The peak is taken over
        // the whole render, before, during and after the move.
        EXPECT_LT (peak, 0.35f * 1.122f);
        EXPECT_LT (std::fabs (offset), 1e-3);
    }
}

TEST (DspParametricEq, SixSectionsGlidingOverAToneIn1024FramesStayWithinItsLevel)
{
    // Six low-pass, high-pass or band-pass sections in series, as the steepest filter slope
    // runs them, at Q 0.5, glide by equal ratios in 16 steps of 64 frames between the ends of
    // the range and 5000 Hz while a tone at 0.35 plays, the tone low, middle or high and met
    // by the glide at different phases. Closed that fast over a 150 Hz tone, six high-pass sections that kept their
    // band state rang 2 dB above the tone. Nothing may rise 1 dB above the tone's level, and
    // nothing may be left of the glide but the filtered tone: no offset in the last 0.4 s.
    struct Glide
    {
        float from, to;
    };
    // Between the range ends, 20 to 20000 Hz, each step multiplies the frequency by about 1.54;
    // between 20 and 5000 Hz by about 1.41.
    const Glide glides[] = { { 5000.0f, 20.0f }, { 20000.0f, 20.0f }, { 20.0f, 20000.0f }, { 20.0f, 5000.0f } };
    constexpr int length = 44100, start = 13248, step = 64, sections = 6;
    for (int type : { 1, 3, 4 })
        for (const auto& glide : glides)
            for (double tone : { 60.0, 150.0, 441.0, 1000.0, 2500.0 })
                for (double phase : { 0.0, 2.1, 4.2 })
                {
                    SCOPED_TRACE (testing::Message() << "type " << type << ", " << glide.from << " Hz to "
                                                     << glide.to << " Hz, tone " << tone << " Hz, phase " << phase);
                    // Held by pointer because a growing vector of plain Eq objects would copy them
                    // and destroy the old ones, and with them the instances still in use.
                    std::vector<std::unique_ptr<Eq>> eqs;
                    for (int i = 0; i < sections; ++i)
                        eqs.push_back (std::make_unique<Eq> (1));
                    for (auto& eq : eqs)
                    {
                        ASSERT_EQ (eq->status, 0);
                        (*eq)->setFilterType (type);
                        (*eq)->setParameter (0, glide.from);
                        (*eq)->setParameter (1, 0.5f);
                    }
                    float peak = 0.0f;
                    double offset = 0.0;
                    std::vector<float> block (step);
                    // All six sections work in place on this one block, so each filters what the
                    // section before it left there.
                    float* p[1] = { block.data() };
                    for (int at = 0; at < length; at += step)
                    {
                        const int k = (at - start) / step + 1;
                        if (at >= start && k <= 16)
                        {
                            const float value = k == 16 ? glide.to
                                                        : glide.from * std::pow (glide.to / glide.from, k / 16.0f);
                            // Every section gets the new frequency before the block is rendered,
                            // so the whole chain moves together.
                            for (auto& eq : eqs)
                                ASSERT_EQ ((*eq)->setParameter (0, value), 0);
                        }
                        for (int i = 0; i < step; ++i)
                            block[(size_t) i] = static_cast<float> (0.35 * std::sin (twoPi * tone * (at + i) / rate + phase));
                        for (auto& eq : eqs)
                            ASSERT_EQ ((*eq)->process (p, p, step), 0);
                        for (int i = 0; i < step; ++i)
                        {
                            peak = std::max (peak, std::fabs (block[(size_t) i]));
                            if (at + i >= length - 17640)
                                offset += block[(size_t) i] / 17640.0;
                        }
                    }
                    EXPECT_LT (peak, 0.35f * 1.122f);
                    EXPECT_LT (std::fabs (offset), 3e-3);
                }
}

// The instance and the buffers are made before the counter, so that only the setters and process
// are counted. Changing type and frequency between blocks is included, for all 13 types.
TEST (DspParametricEq, ProcessAllocatesNothing)
{
    Eq eq (2);
    std::vector<float> l = randomSignal (512, 5), r = randomSignal (512, 6);
    float* p[2] = { l.data(), r.data() };
    sonivo::test::AllocationCounter counter;
    for (int type = 0; type <= 12; ++type)
    {
        eq->setFilterType (type);
        eq->setParameter (0, 500.0f + type * 100.0f);
        eq->process (p, p, 512);
    }
    EXPECT_EQ (counter.count(), 0u);
}
} // namespace dsp_parametric_eq_test
