/*
 * Checks the tvnf signal routines against plain scalar arithmetic under both back ends, the
 * generic and the accelerated one. Which back end is in force is global state that also decides
 * how a spectrum is laid out in memory, so spectra are read and written through the index
 * routines. The DspBothTables tests run once per back end and branch on the parameter wherever the
 * two are meant to give different results. Tests outside that fixture work on the global table
 * directly and install the accelerated one where they need it.
 */
#include "dsp/basics/tvnfStatus.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_routine_table_test
{
using namespace sonivo::test::dsp;

namespace
{
constexpr float pi = 3.14159265f;

// Writes a spectrum through the index entries, so the test holds for either layout.
struct Spectrum
{
    // Here n counts floats, not bins: n floats hold n / 2 bins. The index routines take the number
    // of bins, hence size / 2 in the accessors.
    explicit Spectrum (int n) : size (n), data (static_cast<std::size_t> (n), 0.0f) {}
    float& re (int k) { return data[static_cast<std::size_t> (tvnfRealIndex (k, size / 2))]; }
    float& im (int k) { return data[static_cast<std::size_t> (tvnfImagIndex (k, size / 2))]; }
    float& dc() { return data[0]; }
    // DC and Nyquist are both real, so they share bin 0: DC in its real slot, Nyquist in its
    // imaginary one. Code that treats bin 0 like the other bins mixes the two.
    float& nyquist() { return im (0); }
    int size;
    std::vector<float> data;
};
} // namespace

// The steps share one global level, so their order is part of the test: once the explicit 0 has
// taken effect, the later rows show that no tvnfInit call brings the level back up.
TEST (DspRoutineTable, InitialisationLevelsAreStickyOnceInitialised)
{
    // The static initialisers have already run: the accelerated table is in force.
    EXPECT_EQ (tvnfGetInitLevel(), 10);
    // Tells the layouts apart. With 8 bins the accelerated layout stores the real parts first, so
    // bin 3 is at 3 and 8 + 3 = 11; the generic one interleaves them, so bin 3 is at 6 and 7.
    EXPECT_EQ (tvnfRealIndex (3, 8), 3);
    EXPECT_NE (tvnfSqrtAligned, nullptr);

    struct Step
    {
        int level;
        int expectedLevel;
        int realIndexOf3;
    };
    const Step steps[] = {
        { -1, 10, 3 }, // a second default call changes nothing
        { 0, 0, 6 },   // an explicit 0 falls back to the generic table
        { 5, 0, 6 },   // the level is never raised while initialised
        { -1, 0, 6 },
        { 10, 0, 6 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.level);
        tvnfInit (s.level);
        EXPECT_EQ (tvnfGetInitLevel(), s.expectedLevel);
        EXPECT_EQ (tvnfRealIndex (3, 8), s.realIndexOf3);
        EXPECT_EQ (tvnfImagIndex (3, 8), s.realIndexOf3 == 3 ? 11 : 7);
    }
    // The loop ends on the generic table and tvnfInit cannot leave it, so the accelerated table is
    // installed directly. Without this, later tests outside the fixture would run on the generic
    // one.
    tvnfInstallAcceleratedTable();
    EXPECT_EQ (tvnfGetInitLevel(), 10);
}

TEST (DspRoutineTable, StatusCodesHaveTheirPublishedValues)
{
    // Other subsystems compare against these numbers.
    EXPECT_EQ (tvnfOk, 0);
    EXPECT_EQ (tvnfErrMemory, 1000001);
    EXPECT_EQ (tvnfErrState, 5000001);
    EXPECT_EQ (tvnfErrConfig, 5000002);
    EXPECT_EQ (tvnfErrArgument, 5000003);
    EXPECT_EQ (tvnfErrSampleRate, 5000004);
    EXPECT_EQ (tvnfErrChannels, 5000005);
}

class DspBothTables : public ::testing::TestWithParam<Backend>
{
protected:
    // As a member initialiser this takes effect before the test body runs. GoogleTest sets the
    // parameter before it constructs the fixture, so GetParam is valid here.
    BackendScope scope { GetParam() };
};

INSTANTIATE_TEST_SUITE_P (Backends, DspBothTables,
                          ::testing::Values (Backend::generic, Backend::accelerated),
                          [] (const auto& info) { return info.param == Backend::generic ? "generic" : "accelerated"; });

TEST_P (DspBothTables, ElementwiseEntriesMatchScalarArithmetic)
{
    const int n = 37; // several four-lane blocks and a tail
    const auto a = randomSignal (n, 1);
    auto b = randomSignal (n, 2);
    // Moves values away from zero on their own side: 0.1 becomes 0.6 and -0.1 becomes -0.6, so no
    // divisor is smaller than 0.5 in magnitude.
    for (auto& x : b)
        x += (x >= 0 ? 0.5f : -0.5f); // keep divisors away from zero
    const auto c = randomSignal (n, 3);

    using Binary = void (*) (float*, const float*, int);
    // The first array is both left operand and result, which is why each run starts from a fresh
    // copy of a. The lambdas capture nothing, so they convert to plain function pointers.
    struct Case
    {
        const char* name;
        Binary fn;
        float (*expected) (float, float);
    };
    const Case cases[] = {
        { "add", tvnfAdd, [] (float x, float y) { return x + y; } },
        { "sub", tvnfSub, [] (float x, float y) { return x - y; } },
        { "mul", tvnfMul, [] (float x, float y) { return x * y; } },
        { "div", tvnfDiv, [] (float x, float y) { return x / y; } },
        { "max", tvnfMaxElem, [] (float x, float y) { return std::max (x, y); } },
    };
    for (const auto& cs : cases)
    {
        SCOPED_TRACE (cs.name);
        auto r = a;
        cs.fn (r.data(), b.data(), n);
        // A single operation is rounded the same way in scalar and vector form, so exact equality
        // is asked for. The multiply-add below gets a tolerance, as it may be rounded once or
        // twice.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (r[i], cs.expected (a[i], b[i])) << i;
    }

    auto r = a;
    tvnfMulAdd (r.data(), b.data(), c.data(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ (r[i], a[i] + b[i] * c[i]);

    // Three in-place routines in a chain, each working on the result before it: 2 becomes -5, then
    // -4, then 4.
    r = a;
    tvnfMulConst (r.data(), n, -2.5f);
    tvnfAddConst (r.data(), n, 1.0f);
    tvnfAbs (r.data(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ (r[i], std::fabs (a[i] * -2.5f + 1.0f));

    r = a;
    tvnfExp (r.data(), n);
    tvnfSqrt (r.data(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (r[i], std::sqrt (std::exp (a[i])), 1e-6f);

    r = a;
    // The replacement -9 is not above 0.5, so the second call leaves it alone. Values equal to
    // either limit are kept.
    tvnfReplaceBelow (r.data(), n, -0.5f, -9.0f);
    tvnfReplaceAbove (r.data(), n, 0.5f, 9.0f);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (r[i], a[i] < -0.5f ? -9.0f : (a[i] > 0.5f ? 9.0f : a[i]));

    std::vector<float> s (n), co (n);
    tvnfSinCos (s.data(), co.data(), a.data(), n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_FLOAT_EQ (s[i], std::sin (a[i]));
        EXPECT_FLOAT_EQ (co[i], std::cos (a[i]));
    }

    // Zero counts leave the arrays alone.
    r = a;
    tvnfAdd (r.data(), b.data(), 0);
    tvnfSetZero (r.data(), 0);
    EXPECT_EQ (r, a);
    tvnfSetZero (r.data(), n);
    EXPECT_EQ (r, std::vector<float> (n, 0.0f));
}

TEST_P (DspBothTables, StatisticsMatchTheirDefinitions)
{
    // 23 is not a multiple of four, so a vector loop also has to handle a remainder of three.
    const int n = 23;
    const auto x = randomSignal (n, 4);
    double sum = 0, sumSq = 0, dot = 0;
    for (int i = 0; i < n; ++i)
    {
        sum += x[i];
        sumSq += x[i] * x[i];
        dot += x[i] * (i * 0.1);
    }
    const double mean = sum / n;
    double dev = 0;
    for (float v : x)
        dev += (v - mean) * (v - mean);

    // The weights differ from element to element, so a product paired with the wrong index changes
    // the sum.
    std::vector<float> ramp (n);
    for (int i = 0; i < n; ++i)
        ramp[i] = i * 0.1f;

    float out = 0;
    tvnfMean (x.data(), &out, n);
    EXPECT_NEAR (out, mean, 1e-6);
    tvnfRms (x.data(), &out, n);
    EXPECT_NEAR (out, std::sqrt (sumSq / n), 1e-6);
    tvnfStdDev (x.data(), &out, n);
    EXPECT_NEAR (out, std::sqrt (dev / (n - 1)), 1e-6); // the sample standard deviation
    tvnfDotProduct (x.data(), ramp.data(), &out, n);
    EXPECT_NEAR (out, dot, 1e-5);

    // The divisor n - 1 is 0 here and so is the deviation. Callers must expect NaN for one
    // element, and likewise from the mean and RMS of none.
    tvnfStdDev (x.data(), &out, 1);
    EXPECT_TRUE (std::isnan (out)) << "one element gives 0/0";
    tvnfMean (x.data(), &out, 0);
    EXPECT_TRUE (std::isnan (out));
    tvnfRms (x.data(), &out, 0);
    EXPECT_TRUE (std::isnan (out));
}

TEST_P (DspBothTables, ExtremeSearchesFollowTheirBackEnd)
{
    const bool generic = GetParam() == Backend::generic;
    float value = 0;
    int32_t index = -1;

    const std::vector<float> x { 1.0f, 5.0f, -3.0f, 5.0f, -3.0f };
    tvnfFindMax (x.data(), &value, &index, 5);
    EXPECT_EQ (value, 5.0f);
    EXPECT_EQ (index, 1) << "first occurrence wins";
    tvnfFindMin (x.data(), &value, &index, 5);
    EXPECT_EQ (value, -3.0f);
    EXPECT_EQ (index, 2);

    // -1e38 is a valid float below -1e37, the value the generic search reports here. Its result is
    // therefore not an element of the array when all of them lie beyond that bound, while the
    // accelerated search still returns the true extreme.
    const std::vector<float> low (6, -1e38f);
    tvnfFindMax (low.data(), &value, &index, 6);
    EXPECT_EQ (value, generic ? -1e37f : -1e38f);
    EXPECT_EQ (index, 0);
    const std::vector<float> high (6, 1e38f);
    tvnfFindMin (high.data(), &value, &index, 6);
    EXPECT_EQ (value, generic ? 1e37f : 1e38f);
    EXPECT_EQ (index, 0);

    // With a count of zero both back ends give -1e37 and index 0, so the index alone does not tell
    // an empty search from a hit on the first element.
    tvnfFindMax (x.data(), &value, &index, 0);
    EXPECT_EQ (value, -1e37f);
    EXPECT_EQ (index, 0);
}

TEST_P (DspBothTables, LogGuardsSmallValues)
{
    std::vector<float> a { 0.0f, -1.0f, 1e-30f, 1.0f, 2.0f };
    auto b = a;
    // Floor and replacement are equal here, so both back ends agree: zero, negative and tiny
    // inputs all give the log of 1e-24.
    tvnfLog (a.data(), 5, 1e-24f, 1e-24f);
    EXPECT_FLOAT_EQ (a[0], std::log (1e-24f));
    EXPECT_FLOAT_EQ (a[1], std::log (1e-24f));
    EXPECT_FLOAT_EQ (a[2], std::log (1e-24f));
    EXPECT_FLOAT_EQ (a[3], 0.0f);
    EXPECT_FLOAT_EQ (a[4], std::log (2.0f));

    // With different floor and replacement the back ends part: replace vs clamp.
    tvnfLog (b.data(), 1, 1e-3f, 1.0f);
    EXPECT_FLOAT_EQ (b[0], GetParam() == Backend::generic ? 0.0f : std::log (1e-3f));
}

TEST_P (DspBothTables, PhaseAndMagnitudeFollowTheLayoutAndConventions)
{
    const bool generic = GetParam() == Backend::generic;
    Spectrum s (8);
    s.dc() = 2.0f;
    // A value unlike the others, so that its influence shows: mixed into the magnitude of bin 0 it
    // would give the root of 4 + 49, about 7.3, where 2 is expected.
    s.nyquist() = -7.0f;
    s.re (1) = 0.0f;
    s.im (1) = -1.0f;
    s.re (2) = -1.0f;
    s.im (2) = 0.0f;
    s.re (3) = 3.0f;
    s.im (3) = 4.0f;

    std::vector<float> phase (4), mag (4);
    tvnfPhase (phase.data(), s.data.data(), 4);
    // The back ends differ in two places. For bin 0 the generic one gives pi with DC at 2 and at
    // -2, while the accelerated one follows the sign of DC. For a bin at -i the generic one gives
    // +pi/2, the accelerated one -pi/2 as atan2 does.
    EXPECT_FLOAT_EQ (phase[0], generic ? pi : 0.0f);
    EXPECT_FLOAT_EQ (phase[1], generic ? pi / 2 : -pi / 2);
    EXPECT_FLOAT_EQ (phase[2], pi);
    EXPECT_FLOAT_EQ (phase[3], std::atan2 (4.0f, 3.0f));
    EXPECT_EQ (s.nyquist(), -7.0f) << "the Nyquist value is left as it was";

    s.dc() = -2.0f;
    tvnfPhase (phase.data(), s.data.data(), 4);
    EXPECT_FLOAT_EQ (phase[0], pi);

    tvnfMagnitude (mag.data(), s.data.data(), 4);
    EXPECT_FLOAT_EQ (mag[0], 2.0f) << "|DC| only, whatever the Nyquist value";
    EXPECT_FLOAT_EQ (mag[1], 1.0f);
    EXPECT_FLOAT_EQ (mag[2], 1.0f);
    EXPECT_FLOAT_EQ (mag[3], 5.0f);
}

TEST (DspRoutineTable, TheAcceleratedPhaseIsWithinTwoUlpOfAtan2InEveryDirection)
{
    tvnfInstallAcceleratedTable();
    // Counts the representable floats between two values: for equal signs, bit patterns read as
    // integers are in order of magnitude, so their difference is the number of steps. The first
    // test lets +0 equal -0; different signs count as infinitely far apart, so pi for -pi fails.
    const auto ulpsApart = [] (float a, float b) {
        if (a == b)
            return 0;
        if (std::signbit (a) != std::signbit (b))
            return std::numeric_limits<int>::max();
        int32_t ia = 0, ib = 0;
        std::memcpy (&ia, &a, sizeof (float));
        std::memcpy (&ib, &b, sizeof (float));
        return std::abs (ia - ib);
    };
    // Every bin of a spectrum at once, as the vocoder asks: angles all round the circle, at
    // magnitudes from 1e-6 to 1e6, and the axes and the zero bin.
    std::vector<float> re, im;
    for (int a = 0; a < 3600; ++a)
        for (float magnitude : { 1e-6f, 0.37f, 1.0f, 5e3f, 1e6f })
        {
            const double angle = 2.0 * 3.14159265358979 * a / 3600.0 - 3.14159265358979;
            re.push_back (magnitude * (float) std::cos (angle));
            im.push_back (magnitude * (float) std::sin (angle));
        }
    // Pairs of real and imaginary part. The signed zeros matter: atan2 gives pi for (-0, +0) but
    // -pi for (-1, -0), so the sign of a zero must survive the vector code.
    const float axes[][2] = { { 1.0f, 0.0f }, { -1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.0f, -1.0f },
                              { 0.0f, 0.0f }, { -0.0f, 0.0f }, { -1.0f, -0.0f }, { 3.0f, 4.0f } };
    for (const auto& axis : axes)
    {
        re.push_back (axis[0]);
        im.push_back (axis[1]);
    }
    // One bin more than there are pairs, as bin 0 holds DC and Nyquist and has no ordinary phase.
    // Pair k - 1 therefore goes into bin k.
    const int bins = (int) re.size() + 1;
    std::vector<float> spectrum ((std::size_t) (2 * bins), 0.0f), phase ((std::size_t) bins);
    for (int k = 1; k < bins; ++k)
    {
        spectrum[(std::size_t) tvnfRealIndex (k, bins)] = re[(std::size_t) k - 1];
        spectrum[(std::size_t) tvnfImagIndex (k, bins)] = im[(std::size_t) k - 1];
    }
    tvnfPhase (phase.data(), spectrum.data(), bins);
    for (int k = 1; k < bins; ++k)
    {
        const float y = im[(std::size_t) k - 1], x = re[(std::size_t) k - 1];
        ASSERT_LE (ulpsApart (phase[(std::size_t) k], std::atan2 (y, x)), 2) << "atan2 (" << y << ", " << x << ")";
    }
}

TEST_P (DspBothTables, SpectrumPackAndUnpackAreInverse)
{
    const int n = 16;
    // For n = 16 there are 9 real parts, bins 0 to 8, and 7 imaginary parts, bins 1 to 7, which
    // together fill the 16 floats. The imaginary array starts at bin 1, hence im[k - 1] below.
    const auto re = randomSignal (n / 2 + 1, 5);
    const auto im = randomSignal (n / 2 - 1, 6);
    std::vector<float> spectrum (n), re2 (n / 2 + 1), im2 (n / 2 - 1);
    tvnfSpectrumPack (spectrum.data(), re.data(), im.data(), n);

    Spectrum view (n);
    view.data = spectrum;
    EXPECT_EQ (view.dc(), re[0]);
    EXPECT_EQ (view.nyquist(), re[n / 2]);
    for (int k = 1; k < n / 2; ++k)
    {
        EXPECT_EQ (view.re (k), re[k]);
        EXPECT_EQ (view.im (k), im[k - 1]);
    }
    tvnfSpectrumUnpack (re2.data(), im2.data(), spectrum.data(), n);
    EXPECT_EQ (re2, re);
    EXPECT_EQ (im2, im);
}

TEST_P (DspBothTables, ComplexProductsAndConjugateWorkBinByBin)
{
    const bool generic = GetParam() == Backend::generic;
    const int n = 16, bins = n / 2;
    Spectrum a (n), b (n), c (n);
    a.data = randomSignal (n, 7);
    b.data = randomSignal (n, 8);
    c.data = randomSignal (n, 9);

    auto product = a;
    // Plain multiplication treats DC and Nyquist as two separate real products under both back
    // ends, unlike the multiply-add further down.
    tvnfComplexMul (product.data.data(), b.data.data(), bins);
    EXPECT_FLOAT_EQ (product.dc(), a.dc() * b.dc());
    EXPECT_FLOAT_EQ (product.nyquist(), a.nyquist() * b.nyquist());
    for (int k = 1; k < bins; ++k)
    {
        EXPECT_FLOAT_EQ (product.re (k), a.re (k) * b.re (k) - a.im (k) * b.im (k));
        EXPECT_FLOAT_EQ (product.im (k), a.re (k) * b.im (k) + a.im (k) * b.re (k));
    }

    auto acc = a;
    tvnfComplexMulAdd (acc.data.data(), b.data.data(), c.data.data(), bins);
    for (int k = 1; k < bins; ++k)
        EXPECT_FLOAT_EQ (acc.re (k), a.re (k) + b.re (k) * c.re (k) - b.im (k) * c.im (k));
    // Bin 0 depends on the back end. With DC 2 and Nyquist 3 times DC 4 and Nyquist 5, the generic
    // routine adds 8 and 15, while the accelerated one adds 8 - 15 = -7 and 10 + 12 = 22. Callers
    // that need bin 0 must handle it themselves.
    if (generic)
    {
        EXPECT_FLOAT_EQ (acc.dc(), a.dc() + b.dc() * c.dc());
        EXPECT_FLOAT_EQ (acc.nyquist(), a.nyquist() + b.nyquist() * c.nyquist());
    }
    else
    {
        // Bin 0 is the complex number (DC + i·Nyquist) here.
        EXPECT_FLOAT_EQ (acc.dc(), a.dc() + b.dc() * c.dc() - b.nyquist() * c.nyquist());
        EXPECT_FLOAT_EQ (acc.nyquist(), a.nyquist() + b.dc() * c.nyquist() + b.nyquist() * c.dc());
    }

    auto sum = a;
    tvnfComplexAdd (sum.data.data(), b.data.data(), bins);
    // Addition works float by float, so the layout does not matter and plain indices will do.
    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ (sum.data[i], a.data[i] + b.data[i]);

    auto conj = a;
    // This routine takes the number of floats, not bins as the products do. It must skip the
    // imaginary slot of bin 0, which holds the Nyquist value; with two floats there is nothing
    // else, so they stay as they are.
    tvnfConjugate (conj.data.data(), n);
    EXPECT_EQ (conj.dc(), a.dc());
    EXPECT_EQ (conj.nyquist(), a.nyquist());
    for (int k = 1; k < bins; ++k)
    {
        EXPECT_EQ (conj.re (k), a.re (k));
        EXPECT_EQ (conj.im (k), -a.im (k));
    }
    std::vector<float> two { 3.0f, 4.0f };
    tvnfConjugate (two.data(), 2);
    EXPECT_EQ (two, (std::vector<float> { 3.0f, 4.0f }));
}

TEST_P (DspBothTables, PrincArgWrapsIntoTheHalfOpenRange)
{
    struct Case
    {
        float in, expected;
    };
    // The range is open at -pi and closed at pi, so -pi comes out as pi. 7 lies one turn too far
    // and gives about 0.717.
    const Case cases[] = {
        { pi, pi }, { -pi, pi }, { 3 * pi / 2, -pi / 2 }, { 0.0f, 0.0f }, { 7.0f, 7.0f - 2 * pi },
    };
    // Single values run through the scalar tail of every variant.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        float out = 0;
        tvnfPrincArg (&out, &c.in, 1);
        EXPECT_NEAR (out, c.expected, 2e-6f);
    }

    // Whole blocks: every result is the same angle, within [-π, π].
    alignas (16) float in[16], out[16];
    const auto r = randomSignal (16, 10, 40.0f);
    for (int i = 0; i < 16; ++i)
        in[i] = r[i];
    tvnfPrincArg (out, in, 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_LE (std::fabs (out[i]), pi + 1e-6f);
        // Input and output must differ by whole turns: 20 wraps to about 1.15, and 18.85 / 2pi is
        // 3. Together with the range check this fixes the result except at the two ends, where
        // either sign is accepted.
        const float turns = (in[i] - out[i]) / (2 * pi);
        EXPECT_NEAR (turns, std::round (turns), 1e-5f) << in[i];
    }
}

TEST (DspRoutineTable, AlignedSqrtWorksOnWholeGroupsOfFour)
{
    alignas (16) float a[8] = { 4, 9, 16, 25, 36, 49, 64, 81 };
    // A count of 5 is rounded up to 8, so the routine also writes elements 5 to 7. Callers need an
    // aligned array whose length is padded to a multiple of four.
    tvnfSqrtAligned (a, 5);
    const float expected[8] = { 2, 3, 4, 5, 6, 7, 8, 9 }; // the padding of the group too
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (a[i], expected[i]) << i;
}

TEST_P (DspBothTables, FloatArraysComeFromTheLibraryAllocator)
{
    float* p = tvnfMallocFloat (33);
    ASSERT_NE (p, nullptr);
    // Only 8-byte alignment is checked, so this test gives no ground for passing such an array to
    // a routine that needs 16.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % 8, 0u);
    p[32] = 1.0f;
    // Takes the address of the pointer so that it can set it to null, which makes a second call on
    // the same variable harmless.
    tvnfFreeFloat (&p);
    EXPECT_EQ (p, nullptr);
    tvnfFreeFloat (&p); // freeing null is harmless
}
} // namespace dsp_routine_table_test
