/*
 * Checks the FFT objects made by tvnfFFTCreate against a direct DFT in double precision, analytic
 * signals and tabulated window values. The parameterised cases run once per back end: the fixture
 * puts a routine table in force, an FftHandle creates and destroys its object under that table,
 * and bin() hides where the table stores each coefficient. The remaining tests switch tables
 * themselves, to compare the two back ends and to show that an object can be destroyed only under
 * the table that made it.
 */
#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/tvnfStatus.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_fft_test
{
using namespace sonivo::test::dsp;

namespace
{
const double twoPi = 6.283185307179586;

/** Owns an FFT made by the table in force and destroys it with the same table. */
struct FftHandle
{
    FftHandle (int length, int oversampling, int window)
    {
        status = tvnfFFTCreate (&fft, length, oversampling, window);
    }
    ~FftHandle()
    {
        // A refused creation leaves the pointer null, and destroying null is itself an error. The
        // table in force here must be the one that created the object, so a BackendScope has to
        // outlive the handle.
        if (fft != nullptr)
            tvnfFFTDestroy (&fft);
    }
    CtvnfFFT_If* fft = nullptr;
    int status = -1;
};

// DC and Nyquist of a real signal have no imaginary part, so the Nyquist value occupies the
// imaginary slot of bin 0. With 32 floats, half is 16 and bin(spectrum, 16) reads tvnfImagIndex
// (0, 16).
std::complex<float> bin (const std::vector<float>& spectrum, int k)
{
    const int half = static_cast<int> (spectrum.size()) / 2;
    if (k == 0)
        return { spectrum[0], 0.0f };
    if (k == half)
        return { spectrum[static_cast<std::size_t> (tvnfImagIndex (0, half))], 0.0f };
    return { spectrum[static_cast<std::size_t> (tvnfRealIndex (k, half))],
             spectrum[static_cast<std::size_t> (tvnfImagIndex (k, half))] };
}

// The inner loop runs over the samples present, not over n, so a signal shorter than n is
// transformed as if zero-padded: 8 samples with n = 16 give 9 bins of the 16-point DFT.
std::vector<std::complex<double>> referenceDft (const std::vector<float>& x, int n)
{
    std::vector<std::complex<double>> out (static_cast<std::size_t> (n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        for (int j = 0; j < static_cast<int> (x.size()); ++j)
            out[k] += static_cast<double> (x[j]) * std::polar (1.0, -twoPi * j * k / n);
    return out;
}

class DspFft : public ::testing::TestWithParam<Backend>
{
protected:
    // Being a fixture member, the scope is entered before the test body and left after it, so the
    // handles local to a body are destroyed under the table that made them.
    BackendScope scope { GetParam() };
};

INSTANTIATE_TEST_SUITE_P (Backends, DspFft, ::testing::Values (Backend::generic, Backend::accelerated),
                          [] (const auto& info) { return info.param == Backend::generic ? "generic" : "accelerated"; });
} // namespace

TEST_P (DspFft, ImpulseCosineAndSineLandOnTheirBins)
{
    const int n = 32;
    FftHandle h (n, 1, 0);
    ASSERT_EQ (h.status, 0);

    std::vector<float> x (n, 0.0f), spectrum (n);
    x[0] = 1.0f;
    h.fft->forward (spectrum.data(), x.data());
    for (int k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (bin (spectrum, k).real(), 1.0f, 1e-6f) << k;
        EXPECT_NEAR (bin (spectrum, k).imag(), 0.0f, 1e-6f) << k;
    }

    for (int j = 0; j < n; ++j)
        x[j] = static_cast<float> (std::cos (twoPi * j / n));
    h.fft->forward (spectrum.data(), x.data());
    EXPECT_NEAR (bin (spectrum, 1).real(), n / 2.0f, 1e-4f);
    for (int k = 2; k <= n / 2; ++k)
        EXPECT_NEAR (std::abs (bin (spectrum, k)), 0.0f, 1e-4f) << k;

    for (int j = 0; j < n; ++j)
        x[j] = static_cast<float> (std::sin (twoPi * j / n));
    // With the kernel e^(-2πi·jk/n), a sine of one period sums to -i·n/2 in bin 1, here -16i. A
    // transform with the opposite sign would give +16i, yet still pass the cosine check above.
    h.fft->forward (spectrum.data(), x.data());
    EXPECT_NEAR (bin (spectrum, 1).imag(), -n / 2.0f, 1e-4f) << "negative-exponent sign";
    EXPECT_NEAR (bin (spectrum, 1).real(), 0.0f, 1e-4f);
}

TEST_P (DspFft, ForwardMatchesTheDftAndInverseReturnsNTimesTheSignal)
{
    for (int n : { 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192 })
    {
        SCOPED_TRACE (n);
        FftHandle h (n, 1, 0);
        ASSERT_EQ (h.status, 0);
        const auto x = randomSignal (n, static_cast<unsigned> (n));
        const auto expected = referenceDft (x, n);

        std::vector<float> spectrum (n);
        h.fft->forward (spectrum.data(), x.data());
        // The error bound grows in proportion to n: 8e-6 for 4 points, about 0.016 for 8192.
        const double tolerance = 2e-6 * n;
        double worst = 0;
        for (int k = 0; k <= n / 2; ++k)
            worst = std::max (worst, std::abs (std::complex<double> (bin (spectrum, k)) - expected[k]));
        EXPECT_LT (worst, tolerance);

        const auto keep = spectrum;
        std::vector<float> back (n);
        h.fft->inverse (back.data(), spectrum.data());
        EXPECT_EQ (spectrum, keep) << "the spectrum is read only";
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR (back[j], n * x[j], 1e-4 * n) << j;

        // In place: dst = src.
        auto inPlace = x;
        h.fft->forward (inPlace.data(), inPlace.data());
        EXPECT_EQ (inPlace, spectrum);
    }
}

TEST_P (DspFft, OversamplingZeroPadsAndInverseReturnsTheInputLength)
{
    FftHandle h (8, 2, 0);
    ASSERT_EQ (h.status, 0);
    EXPECT_EQ (h.fft->getFFTSize(), 16);

    const auto x = randomSignal (8, 11);
    std::vector<float> spectrum (16, 99.0f);
    h.fft->forward (spectrum.data(), x.data());
    const auto expected = referenceDft (x, 16); // the zero-padded transform
    for (int k = 0; k <= 8; ++k)
        EXPECT_LT (std::abs (std::complex<double> (bin (spectrum, k)) - expected[k]), 1e-5) << k;

    std::vector<float> back (16, -5.0f);
    h.fft->inverse (back.data(), spectrum.data());
    // The inverse is unscaled, so the factor is the FFT size 16, not the input length 8.
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR (back[j], 16 * x[j], 1e-4f);
    for (int j = 8; j < 16; ++j)
        EXPECT_EQ (back[j], -5.0f) << "only the input length is written";
}

TEST_P (DspFft, RefusedSizesLeaveNoObject)
{
    struct Case
    {
        int length, oversampling;
    };
    // Lengths 6 and 12 are no powers of two, 2 is one but too short, and 8 x 3 fails on the
    // oversampling although the length alone is accepted. Zero and negative values are refused for
    // either argument.
    const Case cases[] = { { 6, 1 }, { 12, 1 }, { 2, 1 }, { 0, 1 }, { -8, 1 }, { 8, 3 }, { 8, 0 }, { 8, -2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.length << " x " << c.oversampling);
        // Starting from a non-null value proves that a refused creation clears the pointer; it is
        // never dereferenced.
        CtvnfFFT_If* fft = reinterpret_cast<CtvnfFFT_If*> (0x1);
        EXPECT_EQ (tvnfFFTCreate (&fft, c.length, c.oversampling, 0), 5000003);
        EXPECT_EQ (fft, nullptr);
    }
    CtvnfFFT_If* none = nullptr;
    EXPECT_EQ (tvnfFFTDestroy (&none), 5000003);
}

TEST (DspFftBackends, DestroyRefusesAnObjectOfTheOtherBackEnd)
{
    CtvnfFFT_If* generic = nullptr;
    {
        BackendScope scope (Backend::generic);
        ASSERT_EQ (tvnfFFTCreate (&generic, 16, 1, 0), 0);
    }
    // The accelerated table is in force again.
    EXPECT_EQ (tvnfFFTDestroy (&generic), 5000003);
    ASSERT_NE (generic, nullptr);
    std::vector<float> x (16, 1.0f);
    generic->forward (x.data(), x.data());
    EXPECT_FLOAT_EQ (x[0], 16.0f) << "the refused object is still alive";

    CtvnfFFT_If* accelerated = nullptr;
    ASSERT_EQ (tvnfFFTCreate (&accelerated, 16, 1, 0), 0);
    {
        BackendScope scope (Backend::generic);
        EXPECT_EQ (tvnfFFTDestroy (&accelerated), 5000003);
        EXPECT_EQ (tvnfFFTDestroy (&generic), 0);
        EXPECT_EQ (generic, nullptr);
    }
    EXPECT_EQ (tvnfFFTDestroy (&accelerated), 0);
}

TEST (DspFftBackends, BothBackEndsComputeTheSameNumbers)
{
    const int n = 256;
    const auto x = randomSignal (n, 12);
    std::vector<std::complex<float>> bins[2];
    for (Backend b : { Backend::generic, Backend::accelerated })
    {
        // The layouts differ between the back ends, so the bins are taken out through bin() while
        // the table that wrote the spectrum is still in force.
        BackendScope scope (b);
        FftHandle h (n, 1, 2);
        std::vector<float> spectrum (n);
        h.fft->forward (spectrum.data(), x.data());
        for (int k = 0; k <= n / 2; ++k)
            bins[b == Backend::generic ? 0 : 1].push_back (bin (spectrum, k));
    }
    for (int k = 0; k <= n / 2; ++k)
        EXPECT_LT (std::abs (bins[0][k] - bins[1][k]), 1e-5f) << k;
}

TEST (DspWindows, SmallWindowsHaveTheirTabulatedValues)
{
    struct Case
    {
        int type;
        std::vector<float> expected;
    };
    // Types 1 and 2 have their zeros one step outside the window: for length 4 the first value of
    // type 1 is sin(π/5) = 0.587785, and type 2 is its square. Types 3 to 6 span length - 1 steps,
    // so types 4 to 6 reach zero at both ends: type 5 of length 8 climbs by 2/7 per sample.
    const Case cases[] = {
        { 0, { 1, 1, 1, 1 } },
        { 1, { 0.587785f, 0.951057f, 0.951057f, 0.587785f } },
        { 2, { 0.345492f, 0.904508f, 0.904508f, 0.345492f } },
        { 3, { 0.08f, 0.77f, 0.77f, 0.08f } },
        { 4, { 0.0f, 0.63f, 0.63f, 0.0f } },
        { 5, { 0.0f, 0.666667f, 0.666667f, 0.0f } },
        { 6, { 0.0f, 0.444444f, 0.444444f, 0.0f } },
        { 7, { 0, 0, 0, 0 } },
        { 5, { 0.0f, 2 / 7.0f, 4 / 7.0f, 6 / 7.0f, 6 / 7.0f, 4 / 7.0f, 2 / 7.0f, 0.0f } },
        { 2, { 0.116978f, 0.413176f, 0.75f, 0.969846f, 0.969846f, 0.75f, 0.413176f, 0.116978f } },
    };
    for (const auto& c : cases)
    {
        const int length = static_cast<int> (c.expected.size());
        SCOPED_TRACE (testing::Message() << "type " << c.type << " length " << length);
        FftHandle h (length, 1, c.type);
        ASSERT_EQ (h.status, 0);
        EXPECT_EQ (h.fft->getWindowType(), c.type);
        for (int i = 0; i < length; ++i)
            EXPECT_NEAR (h.fft->getWindow()[i], c.expected[i], 1e-5f) << i;
    }
}

TEST (DspWindows, ForwardAppliesTheWindowUnlessRectangular)
{
    FftHandle hann (8, 2, 2);
    std::vector<float> x (8, 1.0f), spectrum (16);
    hann.fft->forward (spectrum.data(), x.data());
    float sum = 0;
    // For this window of length 8 the sum is 4.5. The zero padding from oversampling adds nothing
    // to it.
    for (int i = 0; i < 8; ++i)
        sum += hann.fft->getWindow()[i];
    EXPECT_NEAR (spectrum[0], sum, 1e-5f) << "DC of a windowed constant is the window's sum";

    FftHandle rect (8, 1, 0);
    std::vector<float> spectrum8 (8);
    rect.fft->forward (spectrum8.data(), x.data());
    EXPECT_FLOAT_EQ (spectrum8[0], 8.0f);
}

TEST_P (DspFft, TransformsAllocateNothing)
{
    FftHandle h (1024, 1, 2);
    std::vector<float> a = randomSignal (1024, 13), b (1024);
    // Created after the vectors, so that their own allocations are not counted.
    RealtimeAllocationCounter counter;
    for (int i = 0; i < 3; ++i)
    {
        h.fft->forward (b.data(), a.data());
        h.fft->inverse (a.data(), b.data());
        tvnfPhase (a.data(), b.data(), 512);
        tvnfMagnitude (a.data(), b.data(), 512);
        tvnfComplexMul (b.data(), b.data(), 512);
    }
    EXPECT_EQ (counter.count(), 0u);
}
} // namespace dsp_fft_test
