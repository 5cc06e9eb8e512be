/*
 * Runs signals of known content through CFFTSplitV3 in blocks and measures its two outputs, the
 * whole signal and the part above the split. runSplit collects what each call returns, and
 * toneLevel then reads the amplitude of single frequencies from it. An instance is reused for
 * several runs, so the tests reset it in between; in the formant test that reset also puts the
 * factor back to neutral for the comparison run.
 */
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CFFTSplitV3.h"
#include "dsp/psola/CSpectralEnvelopeV3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_psola_split_test
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The high band is contained in full as well, so the two must not be added to get the input back.
struct SplitRun
{
    std::vector<float> full, high;
};

SplitRun runSplit (CFFTSplitV3* s, const std::vector<float>& x, int block)
{
    SplitRun r;
    std::vector<float> o1 (4096), o2 (4096);
    for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t> (block))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), x.size() - i));
        float* in[1] = { const_cast<float*> (x.data() + i) };
        float* a[1] = { o1.data() };
        float* b[1] = { o2.data() };
        const int w = s->process (in, a, b, n, 0.0f);
        EXPECT_EQ (w % s->getHop(), 0);
        r.full.insert (r.full.end(), o1.begin(), o1.begin() + w);
        r.high.insert (r.high.end(), o2.begin(), o2.begin() + w);
    }
    return r;
}

double toneLevel (const std::vector<float>& x, double hz, std::size_t from, std::size_t to)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        re += x[i] * std::cos (2.0 * pi * hz * static_cast<double> (i) / 44100.0);
        im += x[i] * std::sin (2.0 * pi * hz * static_cast<double> (i) / 44100.0);
    }
    // Without a window, a tone of amplitude A sums to about A * n / 2, hence the factor 2 / n.
    // Other tones leak in slightly, and less so the longer the range is.
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (to - from);
}
} // namespace

TEST (PsolaSplit, FullBandIsTheInputDelayedAndTheHighBandHoldsOnlyWhatLiesAboveTheSplit)
{
    CFFTSplitV3* s = nullptr;
    EXPECT_EQ (CFFTSplitV3::CreateInstance (s, 7999, 1, 512, 0, 1500.0f), tvnfErrSampleRate);
    EXPECT_EQ (CFFTSplitV3::CreateInstance (s, 44100, 0, 512, 0, 1500.0f), tvnfErrChannels);
    ASSERT_EQ (CFFTSplitV3::CreateInstance (s, 44100, 1, 512, 0, 1500.0f), 0);
    // 1500 Hz * 512 / 44100 is 17.4, hence bin 17.
    EXPECT_EQ (s->getSplitBin(), 17);
    std::vector<float> x (44100);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (0.4 * std::sin (2.0 * pi * 300.0 * static_cast<double> (i) / 44100.0)
                                   + 0.3 * std::sin (2.0 * pi * 5000.0 * static_cast<double> (i) / 44100.0));
    for (int block : { 256, 100 })
    {
        SCOPED_TRACE (block);
        s->reset();
        const auto r = runSplit (s, x, block);
        ASSERT_GT (r.full.size(), 40000u);
        double worst = 0.0;
        // The delay of 256 is half a frame of 512. The loop leaves out the first 1024 output
        // samples, so the start-up is not compared.
        for (std::size_t i = 1024; i < r.full.size(); ++i)
            worst = std::max (worst, std::fabs (static_cast<double> (r.full[i]) - x[i - 256]));
        EXPECT_LT (worst, 1e-4);
        EXPECT_NEAR (toneLevel (r.high, 5000.0, 2048, 30000), 0.3, 0.01);
        EXPECT_LT (toneLevel (r.high, 300.0, 2048, 30000), 0.005);
    }
    CFFTSplitV3::DestroyInstance (s);
}

TEST (PsolaSplit, FormantFactorWarpsTheEnvelopeAndResetRestoresIt)
{
    CFFTSplitV3* s = nullptr;
    ASSERT_EQ (CFFTSplitV3::CreateInstance (s, 44100, 1, 1024, 0, 1500.0f), 0);
    s->setEnvelopeOrder (4);
    EXPECT_EQ (s->getEnvelopeOrder(), 16);
    s->setEnvelopeOrder (1000);
    EXPECT_EQ (s->getEnvelopeOrder(), 256);
    s->setEnvelopeOrder (100);
    // A 150 Hz pulse train through a resonance at 1200 Hz.
    std::vector<float> x (44100);
    double y1 = 0.0, y2 = 0.0;
    // These are the coefficients of a two-pole resonator: r below 1 keeps the recursion stable,
    // and as 0.995 to the power 294 is 0.23, the ringing of one pulse still reaches the next.
    const double r = 0.995, w0 = 2.0 * pi * 1200.0 / 44100.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double e = i % 294 == 0 ? 1.0 : 0.0;
        const double y = e + 2.0 * r * std::cos (w0) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        x[i] = static_cast<float> (0.02 * y);
    }
    s->setFormantFactor (0.75f); // bin k takes the envelope of bin 0.75k: the peak moves up
    const auto warped = runSplit (s, x, 512);
    const double lowWarped = toneLevel (warped.full, 1200.0, 4096, 40000);
    // The peak is expected at 1200 / 0.75 = 1600 Hz, which is no harmonic of 150 Hz. The nearest
    // one is 1650 Hz, and it takes the envelope from 1237.5 Hz, close to the resonance.
    const double highWarped = toneLevel (warped.full, 1650.0, 4096, 40000);
    s->reset();
    EXPECT_EQ (s->getFormantFactor(), 1.0f);
    const auto plain = runSplit (s, x, 512);
    const double lowPlain = toneLevel (plain.full, 1200.0, 4096, 40000);
    const double highPlain = toneLevel (plain.full, 1650.0, 4096, 40000);
    EXPECT_GT (lowPlain, 4.0 * highPlain);
    EXPECT_GT (highWarped, 1.3 * lowWarped) << lowPlain << " " << highPlain << " " << lowWarped << " " << highWarped;
    // The levels cover samples 4096 to 39999, so a NaN before or after them would not show there.
    for (float v : warped.full)
        ASSERT_FALSE (std::isnan (v));
    CFFTSplitV3::DestroyInstance (s);
}
} // namespace dsp_psola_split_test
