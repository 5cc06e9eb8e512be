// The FFT engine at every instruction-set level this CPU runs (scalar, SSE2, AVX2/FMA),
// in both spectrum layouts, against a naive DFT computed in double precision.

#include "dsp/basics/CtvnfRealFft.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_fft_kernel_test
{
using namespace sonivo::test::dsp;
using tvnf::fft::Isa;

namespace
{
const double twoPi = 6.283185307179586;

std::vector<Isa> availableLevels()
{
    std::vector<Isa> levels;
    for (Isa isa : { Isa::scalar, Isa::sse2, Isa::avx2 })
        if (tvnf::fft::isAvailable (isa))
            levels.push_back (isa);
    return levels;
}

/** cos and sin of 2πi/N for i < N, so that the naive sums index instead of calling sin. */
struct Roots
{
    explicit Roots (int n) : c (static_cast<std::size_t> (n)), s (static_cast<std::size_t> (n))
    {
        for (int i = 0; i < n; ++i)
        {
            c[static_cast<std::size_t> (i)] = std::cos (twoPi * i / n);
            s[static_cast<std::size_t> (i)] = std::sin (twoPi * i / n);
        }
    }
    std::vector<double> c, s;
};

/** X[k] = Σ x[j]·e^(-2πi·jk/N) for k = 0..N/2. */
std::vector<std::complex<double>> naiveForward (const std::vector<float>& x, const Roots& roots)
{
    const int n = static_cast<int> (x.size());
    std::vector<std::complex<double>> out (static_cast<std::size_t> (n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
    {
        double re = 0, im = 0;
        for (int j = 0, idx = 0; j < n; ++j, idx = (idx + k) & (n - 1))
        {
            re += x[static_cast<std::size_t> (j)] * roots.c[static_cast<std::size_t> (idx)];
            im -= x[static_cast<std::size_t> (j)] * roots.s[static_cast<std::size_t> (idx)];
        }
        out[static_cast<std::size_t> (k)] = { re, im };
    }
    return out;
}

/** N·x[j] = Σ over the whole Hermitian spectrum of X[k]·e^(+2πi·jk/N). */
std::vector<double> naiveInverse (const std::vector<std::complex<double>>& bins, const Roots& roots)
{
    const int n = 2 * (static_cast<int> (bins.size()) - 1);
    std::vector<double> out (static_cast<std::size_t> (n));
    for (int j = 0; j < n; ++j)
    {
        double sum = bins.front().real() + ((j & 1) != 0 ? -1.0 : 1.0) * bins.back().real();
        for (int k = 1, idx = j; k < n / 2; ++k, idx = (idx + j) & (n - 1))
        {
            const auto& b = bins[static_cast<std::size_t> (k)];
            sum += 2.0 * (b.real() * roots.c[static_cast<std::size_t> (idx)] - b.imag() * roots.s[static_cast<std::size_t> (idx)]);
        }
        out[static_cast<std::size_t> (j)] = sum;
    }
    return out;
}

std::complex<double> binOf (const std::vector<float>& spectrum, int k, bool split)
{
    const int m = static_cast<int> (spectrum.size()) / 2;
    auto at = [&] (int i) { return static_cast<double> (spectrum[static_cast<std::size_t> (i)]); };
    if (k == 0)
        return { at (0), 0.0 };
    if (k == m)
        return { at (split ? m : 1), 0.0 };
    return split ? std::complex<double> (at (k), at (m + k)) : std::complex<double> (at (2 * k), at (2 * k + 1));
}

std::vector<float> pack (const std::vector<std::complex<double>>& bins, bool split)
{
    const int m = static_cast<int> (bins.size()) - 1;
    std::vector<float> spectrum (static_cast<std::size_t> (2 * m));
    auto put = [&] (int i, double v) { spectrum[static_cast<std::size_t> (i)] = static_cast<float> (v); };
    put (0, bins.front().real());
    put (split ? m : 1, bins.back().real());
    for (int k = 1; k < m; ++k)
    {
        put (split ? k : 2 * k, bins[static_cast<std::size_t> (k)].real());
        put (split ? m + k : 2 * k + 1, bins[static_cast<std::size_t> (k)].imag());
    }
    return spectrum;
}
} // namespace

TEST (DspFftKernels, EveryLevelAndLayoutMatchesTheNaiveDftForwardAndInverse)
{
    const auto levels = availableLevels();
    ASSERT_FALSE (levels.empty());
    for (int n = 2; n <= 16384; n *= 2)
    {
        const Roots roots (n);
        const auto x = randomSignal (n, static_cast<unsigned> (n) + 7);
        const auto expected = naiveForward (x, roots);

        // A random spectrum with real DC and Nyquist for the inverse, quantised to float first
        // so that the reference sees exactly what the engine reads.
        const auto re = randomSignal (n / 2 + 1, static_cast<unsigned> (n) + 8);
        const auto im = randomSignal (n / 2 + 1, static_cast<unsigned> (n) + 9);
        std::vector<std::complex<double>> bins (static_cast<std::size_t> (n / 2 + 1));
        for (int k = 0; k <= n / 2; ++k)
            bins[static_cast<std::size_t> (k)] = { re[static_cast<std::size_t> (k)],
                                                    k == 0 || k == n / 2 ? 0.0f : im[static_cast<std::size_t> (k)] };
        const auto expectedBack = naiveInverse (bins, roots);

        // Float rounding grows with log2 N on values of size √N; a wrong twiddle or lane is
        // off by the size of the values themselves.
        const double tolerance = 1.5e-7 * std::sqrt (static_cast<double> (n)) * std::log2 (2.0 * n) + 1e-6;

        for (Isa isa : levels)
            for (bool split : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "N " << n << ", " << tvnf::fft::isaName (isa) << ", "
                                                 << (split ? "split" : "interleaved"));
                CtvnfRealFft fft;
                fft.init (n, isa);

                std::vector<float> spectrum (static_cast<std::size_t> (n), 99.0f);
                if (split)
                    fft.forwardSplit (spectrum.data(), x.data());
                else
                    fft.forwardInterleaved (spectrum.data(), x.data());
                double worst = 0;
                for (int k = 0; k <= n / 2; ++k)
                    worst = std::max (worst, std::abs (binOf (spectrum, k, split) - expected[static_cast<std::size_t> (k)]));
                EXPECT_LT (worst, tolerance);

                auto inPlace = x;
                if (split)
                    fft.forwardSplit (inPlace.data(), inPlace.data());
                else
                    fft.forwardInterleaved (inPlace.data(), inPlace.data());
                EXPECT_EQ (inPlace, spectrum) << "in place gives the same numbers";

                const auto packed = pack (bins, split);
                const auto keep = packed;
                std::vector<float> back (static_cast<std::size_t> (n) + 1, -3.0f);
                if (split)
                    fft.inverseSplit (back.data(), packed.data(), n);
                else
                    fft.inverseInterleaved (back.data(), packed.data(), n);
                EXPECT_EQ (packed, keep) << "the spectrum is only read";
                EXPECT_EQ (back.back(), -3.0f) << "nothing is written past N samples";
                double worstBack = 0;
                for (int j = 0; j < n; ++j)
                    worstBack = std::max (worstBack, std::abs (back[static_cast<std::size_t> (j)] - expectedBack[static_cast<std::size_t> (j)]));
                EXPECT_LT (worstBack, tolerance);
            }
    }
}

TEST (DspFftKernels, InverseWritesOnlyTheAskedSamples)
{
    for (Isa isa : availableLevels())
        for (int numOut : { 1, 7, 16, 33, 63 })
        {
            SCOPED_TRACE (testing::Message() << tvnf::fft::isaName (isa) << ", " << numOut << " samples");
            const int n = 64;
            CtvnfRealFft fft;
            fft.init (n, isa);
            const auto x = randomSignal (n, 5);
            std::vector<float> spectrum (n), full (n), part (n, 42.0f);
            fft.forwardSplit (spectrum.data(), x.data());
            fft.inverseSplit (full.data(), spectrum.data(), n);
            fft.inverseSplit (part.data(), spectrum.data(), numOut);
            for (int j = 0; j < n; ++j)
                EXPECT_EQ (part[static_cast<std::size_t> (j)], j < numOut ? full[static_cast<std::size_t> (j)] : 42.0f) << j;
        }
}
} // namespace dsp_fft_kernel_test
