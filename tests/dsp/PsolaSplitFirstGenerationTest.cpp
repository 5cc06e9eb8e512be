// The first-generation band splitter and its spectral envelope (the Pro engine's split
// into the vocoder's and PSOLA's bands, and its formant shift).

#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CFFTSplit.h"
#include "dsp/psola/CSpectralEnvelope.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_psola_split_first_generation_test
{
using namespace sonivo::test::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** Amplitude of the component at hz (Hann-windowed correlation). */
double toneLevel (const std::vector<float>& x, double hz, std::size_t from, std::size_t to)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i - from) / static_cast<double> (to - from));
        re += w * x[i] * std::cos (2.0 * pi * hz * static_cast<double> (i) / 44100.0);
        im += w * x[i] * std::sin (2.0 * pi * hz * static_cast<double> (i) / 44100.0);
    }
    // A tone of amplitude A correlates to A/2 times the window sum, and a Hann window over n
    // samples sums to n/2, so the total is A * n / 4 and the factor 4 / n gives A back. Taking
    // sine and cosine together makes the result independent of phase.
    return 4.0 * std::sqrt (re * re + im * im) / static_cast<double> (to - from);
}

struct SplitterDeleter
{
    void operator() (CFFTSplit* p) const { CFFTSplit::DestroyInstance (p); }
};
using SplitterPtr = std::unique_ptr<CFFTSplit, SplitterDeleter>;

SplitterPtr makeSplitter (int fftSize, float splitHz, int channels = 1)
{
    CFFTSplit* raw = nullptr;
    EXPECT_EQ (CFFTSplit::CreateInstance (raw, 44100, channels, fftSize, 0, splitHz), 0);
    return SplitterPtr (raw);
}

struct Bands
{
    std::vector<float> low, high;
};

// Feeds x in blocks and appends whatever each call hands out. Nothing is flushed at the end, so
// input still held inside the splitter is missing from the result. Both bands grow by the same
// count, so equal indices belong together. The arrays hold one channel pointer, so s must be a
// mono splitter.
Bands runSplitter (CFFTSplit& s, const std::vector<float>& x, int block)
{
    Bands r;
    std::vector<float> a (8192), b (8192);
    for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t> (block))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), x.size() - i));
        float* in[1] = { const_cast<float*> (x.data() + i) };
        float* o1[1] = { a.data() };
        float* o2[1] = { b.data() };
        // The return value is the number of samples written to each band, a multiple of the hop
        // that may be 0; the first w samples of the scratch buffers are what gets copied.
        const int w = s.process (in, o1, o2, n, 0.0f);
        EXPECT_EQ (w % s.getHop(), 0);
        r.low.insert (r.low.end(), a.begin(), a.begin() + w);
        r.high.insert (r.high.end(), b.begin(), b.begin() + w);
    }
    return r;
}
} // namespace

class FirstGenerationSplitter : public ::testing::TestWithParam<Backend>
{
};

TEST_P (FirstGenerationSplitter, TheBandsAddUpToTheDelayedInputAndPartAtTheSplit)
{
    BackendScope scope (GetParam());
    struct Case
    {
        float splitHz;
        int block;
    };
    std::vector<float> x (30000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (0.4 * std::sin (2.0 * pi * 300.0 * static_cast<double> (i) / 44100.0)
                                   + 0.3 * std::sin (2.0 * pi * 5000.0 * static_cast<double> (i) / 44100.0));
    for (const Case c : { Case { 2000.0f, 256 }, Case { 2000.0f, 100 }, Case { 1200.0f, 512 } })
    {
        SCOPED_TRACE (::testing::Message() << c.splitHz << " Hz, blocks of " << c.block);
        auto s = makeSplitter (1024, c.splitHz);
        const Bands b = runSplitter (*s, x, c.block);
        ASSERT_GT (b.low.size(), 20000u);
        double worst = 0.0;
        // With frames of 1024 the delay is 512, so output sample i + 512 is compared with input
        // sample i. Starting at i = 0 also covers the first frames, where an incomplete overlap
        // would show as an error.
        for (std::size_t i = 0; i + 512 < b.low.size(); ++i)
            worst = std::max (worst, std::fabs (b.low[i + 512] + b.high[i + 512] - static_cast<double> (x[i])));
        EXPECT_LT (worst, 1e-4) << "low + high is the input, half a frame late";
        EXPECT_NEAR (toneLevel (b.low, 300.0, 4096, 20480), 0.4, 0.01);
        EXPECT_LT (toneLevel (b.low, 5000.0, 4096, 20480), 0.01);
        EXPECT_NEAR (toneLevel (b.high, 5000.0, 4096, 20480), 0.3, 0.01);
        EXPECT_LT (toneLevel (b.high, 300.0, 4096, 20480), 0.01);
    }
}

TEST_P (FirstGenerationSplitter, TheSplitFollowsADullSpectrumDownButNeverAboveTheSetting)
{
    BackendScope scope (GetParam());
    struct Case
    {
        double hz;
        bool lowered;
    };
    // The split bin drops where twice the centroid bin lies below it (440 and 700 Hz against
    // a 2000 Hz split), and stays where it lies above (1500 Hz, 6 kHz).
    for (const Case c : { Case { 440.0, true }, Case { 6000.0, false }, Case { 1500.0, false }, Case { 700.0, true } })
    {
        SCOPED_TRACE (c.hz);
        auto s = makeSplitter (1024, 2000.0f);
        std::vector<float> x (8192);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * c.hz * static_cast<double> (i) / 44100.0));
        // The bands are thrown away: the run is needed because the channel's split bin follows the
        // signal, and it is read after the last block.
        runSplitter (*s, x, 512);
        const int configured = s->getSplitBin();
        // 2000 Hz * 1024 / 44100 is 46.4, hence bin 46. It is read after the run, so this also
        // shows that the signal leaves the configured bin alone.
        EXPECT_EQ (configured, 46);
        const double centroidBin = c.hz / 44100.0 * 1024.0;
        // For 700 Hz the centroid bin is 16.25, the ratio 2 * 16.25 / 46 is 0.707, its power 0.3
        // is 0.901, and times 46 that is 41.5, rounded up to 42. For 1500 Hz the ratio is 1.51, so
        // the formula exceeds 46 and the minimum keeps the configured bin.
        const double expected = std::min<double> (configured, std::ceil (std::pow (2.0 * centroidBin / configured, 0.3) * configured));
        EXPECT_NEAR (s->getChannelSplitBin (0), expected, 1.0);
        if (c.lowered)
            EXPECT_LT (s->getChannelSplitBin (0), configured);
        else
            EXPECT_EQ (s->getChannelSplitBin (0), configured);
    }
}

TEST_P (FirstGenerationSplitter, AFormantFactorMovesTheSpectralEnvelope)
{
    BackendScope scope (GetParam());
    // Harmonics of 100 Hz under a resonance at 2 kHz: a factor q moves it to 2 kHz / q.
    std::vector<float> x (44100);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        for (int k = 1; k <= 80; ++k)
        {
            const double f = 100.0 * k;
            // The floor of 0.02 keeps all 80 harmonics present, so a moved envelope has something
            // to lift: at 1000 Hz the resonance itself adds just 0.0003.
            const double gain = 0.02 + std::exp (-0.5 * std::pow ((f - 2000.0) / 250.0, 2.0));
            v += 0.05 * gain * std::sin (2.0 * pi * f * static_cast<double> (i) / 44100.0 + 0.7 * k);
        }
        x[i] = static_cast<float> (v);
    }
    struct Case
    {
        float q;
        double peakHz;
    };
    for (const Case c : { Case { 1.0f, 2000.0 }, Case { 2.0f, 1000.0 }, Case { 0.8f, 2500.0 } })
    {
        SCOPED_TRACE (c.q);
        auto s = makeSplitter (1024, 2000.0f);
        s->setFormantFactor (c.q);
        const Bands b = runSplitter (*s, x, 512);
        std::vector<float> full (b.low.size());
        // The bands are summed before measuring because the expected peaks, 1000 to 2500 Hz, lie
        // on both sides of the 2000 Hz split.
        for (std::size_t i = 0; i < full.size(); ++i)
            full[i] = b.low[i] + b.high[i];
        double best = 0.0, bestHz = 0.0;
        // Levels are read at the harmonics from 500 to 4000 Hz, since the input has no tones
        // between them. The peak is thus known in steps of 100 Hz, and the tolerance of 150 Hz
        // accepts the expected harmonic or a direct neighbour.
        for (int k = 5; k <= 40; ++k)
        {
            const double level = toneLevel (full, 100.0 * k, 8192, 40960);
            if (level > best)
            {
                best = level;
                bestHz = 100.0 * k;
            }
        }
        EXPECT_NEAR (bestHz, c.peakHz, 150.0);
    }
}

// The prefix names the suite Backends/FirstGenerationSplitter, which keeps it apart from the plain
// TEST below: gtest does not allow one suite to mix fixture classes.
INSTANTIATE_TEST_SUITE_P (Backends, FirstGenerationSplitter, ::testing::Values (Backend::generic, Backend::accelerated));

TEST (FirstGenerationSplitter, CreationChecksOrderClampsAndReset)
{
    CFFTSplit* s = nullptr;
    EXPECT_EQ (CFFTSplit::CreateInstance (s, 7999, 1, 1024, 0, 2000.0f), tvnfErrSampleRate);
    EXPECT_EQ (CFFTSplit::CreateInstance (s, 44100, 0, 1024, 0, 2000.0f), tvnfErrChannels);
    EXPECT_EQ (CFFTSplit::CreateInstance (s, 44100, 49, 1024, 0, 2000.0f), tvnfErrChannels);
    EXPECT_EQ (CFFTSplit::CreateInstance (s, 44100, 1, 1000, 0, 2000.0f), tvnfErrArgument);
    // The pointer still being null after four refusals shows that a failed creation hands nothing
    // out; destroying null then reports an argument error.
    EXPECT_EQ (s, nullptr);
    EXPECT_EQ (CFFTSplit::DestroyInstance (s), tvnfErrArgument);

    struct Case
    {
        int fft, order, expected;
    };
    const Case cases[] = {
        { 1024, -1, 128 }, // at creation: min(N/4, 128)
        { 256, -1, 64 },   { 1024, 4, 16 }, { 1024, 100, 100 }, { 1024, 5000, 256 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "N " << c.fft << ", order " << c.order);
        auto split = makeSplitter (c.fft, 2000.0f);
        // An order of -1 marks the cases that keep the value set at creation. The others show the
        // clamp to 16 up to N/4: for N = 1024, 4 becomes 16, 100 passes and 5000 becomes 256.
        if (c.order >= 0)
            split->setEnvelopeOrder (c.order);
        EXPECT_EQ (split->getEnvelopeOrder(), c.expected);
        split->setFormantFactor (1.7f);
        split->reset();
        EXPECT_FLOAT_EQ (split->getFormantFactor(), 1.0f);
    }
}

TEST (FirstGenerationSpectralEnvelope, RidesOnThePeaksOfAHarmonicSpectrum)
{
    for (Backend backend : { Backend::generic, Backend::accelerated })
    {
        BackendScope scope (backend);
        for (int order : { 16, 24, 32 })
        {
            SCOPED_TRACE (::testing::Message() << backend << ", order " << order);
            CSpectralEnvelope* e = nullptr;
            ASSERT_EQ (CSpectralEnvelope::CreateInstance (e, 1024), 0);
            std::unique_ptr<CSpectralEnvelope> owned (e);
            e->setOrder (order);
            // Peaks every 12 bins under a smooth tilt, deep valleys between them.
            std::vector<float> mag (512), env (512);
            // Peaks sit at bins 6, 18, 30 and so on. At bin 474 the tilt still gives exp (-3.16) =
            // 0.042, some 420 times the valley level, so peaks and valleys stay far apart over the
            // tested range.
            for (int k = 0; k < 512; ++k)
                mag[static_cast<std::size_t> (k)] = k % 12 == 6 ? static_cast<float> (std::exp (-k / 150.0)) : 1e-4f;
            e->compute (mag.data(), env.data());
            // The last peak tested is bin 474. The one at 510 is left out, as k + 6 would run past
            // the 512 bins.
            for (int k = 6; k < 480; k += 12)
            {
                // This is a natural logarithm, so the bounds -1.05 and 1.0 let the envelope lie
                // between 0.35 and 2.7 times the peak.
                const double ratio = std::log (env[static_cast<std::size_t> (k)] / mag[static_cast<std::size_t> (k)]);
                EXPECT_GT (ratio, -1.05) << "bin " << k; // at most one unit of deviation below a peak
                EXPECT_LT (ratio, 1.0) << "bin " << k;
                // Between two peaks it stays near them instead of falling into the valley.
                EXPECT_GT (env[static_cast<std::size_t> (k + 6)], 0.1f * mag[static_cast<std::size_t> (k)]) << "bin " << k + 6;
            }
        }
    }
    CSpectralEnvelope* bad = nullptr;
    EXPECT_EQ (CSpectralEnvelope::CreateInstance (bad, 1000), tvnfErrArgument);
    EXPECT_EQ (CSpectralEnvelope::DestroyInstance (bad), tvnfErrArgument);
}
} // namespace dsp_psola_split_first_generation_test
