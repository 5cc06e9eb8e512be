// The second-generation phase vocoders on their own: bypass, windows, bin limits, peaks and
// the external transient position.

#include "dsp/stretch/CPhaseVocoderV3.h"
#include "dsp/stretch/CPhaseVocoderV3mobile.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_stretch_vocoder_test
{
using namespace sonivo::test::dsp;

namespace
{
// Frame length of every vocoder here, so the hops L / 8 and L / 4 are 256 and 512 samples, and one
// bin is 44100 / 2048, about 21.5 Hz wide.
constexpr int L = 2048;

/** Runs whole frames of a vocoder (five sub-steps, one channel) over a signal. */
template <class Vocoder>
std::vector<float> runFrames (Vocoder& v, const std::vector<float>& x, int ha, int hs)
{
    // Each pass consumes ha input samples and appends hs output samples, so the result has hs
    // times the number of whole hops in x. A remainder shorter than ha is dropped, and an input
    // shorter than one hop gives an empty result.
    std::vector<float> y, out (static_cast<std::size_t> (hs));
    for (std::size_t pos = 0; pos + static_cast<std::size_t> (ha) <= x.size(); pos += static_cast<std::size_t> (ha))
    {
        // The cast only makes the pointer fit the row type. Callers pass const signals and compare
        // against them afterwards, so process must not write to its input.
        float* in[1] = { const_cast<float*> (x.data()) + pos };
        float* o[1] = { out.data() };
        // All five sub-steps of a frame get the same input and output rows, and the output is
        // collected only after the last of them.
        for (int s = 0; s < 5; ++s)
        {
            // The two classes differ in signature: CPhaseVocoderV3 also takes side-input rows,
            // null here. The branch has to be chosen at compile time, because neither call would
            // compile for the other class.
            if constexpr (std::is_same_v<Vocoder, CPhaseVocoderV3>)
                v.process (in, nullptr, o, s);
            else
                v.process (in, o, s);
        }
        y.insert (y.end(), out.begin(), out.end());
    }
    return y;
}

// Brings a vocoder to its hops by way of factor 1, the state right after a reset. The detour
// matters because the windows depend on the factors passed through, not just on the last one:
// StrongCompressionGetsTheAsymmetricSynthesisWindow gets different windows for 0.7 with and
// without a step at 0.9.
template <class Vocoder>
void prepare (Vocoder& v, int ha, int hs)
{
    v.init (L, L / 8, L / 8, 1, 1.0f);
    v.reset();
    v.setParameters (L, L / 8, L / 8, 1.0f);
    v.setParameters (L, ha, hs, static_cast<float> (hs) / static_cast<float> (ha));
}

// Starts at phase zero and is always sampled at 44100 Hz. The offset adds a constant level, which
// the DC test relies on.
std::vector<float> sine (int n, double hz, double amplitude = 0.5, double offset = 0.0)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = static_cast<float> (offset + amplitude * std::sin (2.0 * stretchPi * hz * i / 44100.0));
    return x;
}

// The expected window value: a Hamming window raised to a power. Dividing by L - 1 makes it
// symmetric, so n and L - 1 - n give the same value, and the base peaks at 1 in the middle.
double hammingPower (int n, int power)
{
    return std::pow (0.53836 - 0.46164 * std::cos (2.0 * stretchPi * n / (L - 1)), power);
}
} // namespace

TEST (StretchVocoder, FactorOneSinceResetReproducesTheInput)
{
    const auto x = randomSignal (44100, 7, 0.5f);
    for (auto [mobile, backend] : { std::pair { false, Backend::accelerated }, std::pair { true, Backend::accelerated },
                                     std::pair { false, Backend::generic }, std::pair { true, Backend::generic } })
    {
        SCOPED_TRACE (testing::Message() << (mobile ? "mobile " : "efficient ") << backend);
        BackendScope scope (backend);
        // The two classes are run at different hops, 512 for the mobile one and 256 for the other,
        // so the delay below differs as well.
        const int ha = mobile ? L / 4 : L / 8;
        std::vector<float> y;
        if (mobile)
        {
            CPhaseVocoderV3mobile v;
            prepare (v, ha, ha);
            y = runFrames (v, x, ha, ha);
            EXPECT_TRUE (v.isBypassed());
        }
        else
        {
            CPhaseVocoderV3 v;
            prepare (v, ha, ha);
            y = runFrames (v, x, ha, ha);
            EXPECT_TRUE (v.isBypassed());
        }
        // Frame k's centre (input k·Ha - L/2) comes out at output (k-1)·Ha + L/2.
        const int delay = L - ha;
        // The difference between the two centre positions above: L - ha, which is 1536 samples for
        // the mobile hop of 512 and 1792 for 256.
        float worst = 0.0f;
        // Starting at 2 * L leaves out the build-up of the first overlapping frames and keeps j -
        // delay from going negative.
        for (int j = 2 * L; j < static_cast<int> (y.size()); ++j)
            worst = std::max (worst, std::fabs (y[static_cast<std::size_t> (j)] - x[static_cast<std::size_t> (j - delay)]));
        EXPECT_LT (worst, 1e-4f);
    }
}

TEST (StretchVocoder, WindowsFollowTheFactor)
{
    CPhaseVocoderV3 v;
    v.init (L, 256, 256, 1, 1.0f);
    v.reset();
    v.setParameters (L, 256, 256, 1.0f);
    for (int n : { 100, 700, 1024, 1800 })
    {
        EXPECT_NEAR (v.getAnalysisWindow()[n], hammingPower (n, 4), 1e-5);
        EXPECT_NEAR (v.getSynthesisWindow()[n], hammingPower (n, 4), 1e-5);
    }
    // The synthesis hop is the truncated product, here 256 * 1.2 = 307.2 cut to 307, while the
    // factor is passed at its nominal value.
    v.setParameters (L, 256, 307, 1.2f);
    EXPECT_NEAR (v.getAnalysisWindow()[700], hammingPower (700, 4), 1e-5) << "1.2 keeps both windows";
    EXPECT_NEAR (v.getSynthesisWindow()[700], hammingPower (700, 4), 1e-5);
    v.setParameters (L, 256, 409, 1.6f);
    for (int n : { 100, 700, 1024 })
    {
        EXPECT_NEAR (v.getAnalysisWindow()[n], hammingPower (n, 3), 1e-5) << "1.6 rebuilds the analysis window";
        EXPECT_NEAR (v.getSynthesisWindow()[n], hammingPower (n, 4), 1e-5) << "but keeps the synthesis window";
        // The product window has to follow the rebuilt analysis window: power 3 times power 4
        // gives power 7.
        EXPECT_NEAR (v.getWindowProduct()[n], hammingPower (n, 7), 1e-5);
    }
}

TEST (StretchVocoder, StrongCompressionGetsTheAsymmetricSynthesisWindow)
{
    auto hann = [] (int j) { return 0.5 - 0.5 * std::cos (2.0 * stretchPi * j / (L - 1)); };
    CPhaseVocoderV3 v;
    v.init (L, 256, 256, 1, 1.0f);
    v.reset();
    // The factor goes straight from the reset to 0.7, with no milder factor set in between. The
    // second half of the test shows that this order decides the window.
    v.setParameters (L, 256, 179, 0.7f);
    // At a quarter of the frame the Hann value is about 0.5, so the two halves are expected near
    // 0.001 and 0.125. The symmetric Hamming window would give about 0.084 at both places, so the
    // checks tell the shapes apart.
    const int j = L / 4;
    EXPECT_NEAR (v.getSynthesisWindow()[j], std::pow (hann (j), 10), 1e-6) << "rising half: Hann^10";
    EXPECT_NEAR (v.getSynthesisWindow()[L - 1 - j], std::pow (hann (j), 3), 1e-6) << "falling half: Hann^3";
    EXPECT_EQ (v.getSynthesisWindow()[0], 0.0f);

    v.reset();
    v.setParameters (L, 256, 230, 0.9f);
    v.setParameters (L, 256, 179, 0.7f);
    EXPECT_NEAR (v.getSynthesisWindow()[j], hammingPower (j, 4), 1e-5) << "0.9 to 0.7 keeps the symmetric window";
    EXPECT_NEAR (v.getSynthesisWindow()[L - 1 - j], hammingPower (j, 4), 1e-5);
}

TEST (StretchVocoder, NoProcessedBinsLeavesOnlyDcAndNyquist)
{
    CPhaseVocoderV3 v;
    prepare (v, 256, 307);
    // setNumBins returns the count in force after limiting, not the one asked for, so 5000 gives
    // 1024.
    EXPECT_EQ (v.setNumBins (0), 0);
    EXPECT_EQ (v.setNumBins (5000), L / 2) << "capped at N/2";
    v.setNumBins (0);
    const auto y = runFrames (v, sine (44100, 440.0, 0.5, 0.25), 256, 307);
    // Only the frames' DC values are resynthesised: a steady level, no tone.
    double mean = 0.0;
    int count = 0;
    // Skips four frame lengths at the start and one at the end, where fewer frames overlap and the
    // level is not yet steady.
    for (std::size_t j = 4 * L; j < y.size() - L; ++j, ++count)
        mean += y[j];
    mean /= count;
    float worst = 0.0f;
    for (std::size_t j = 4 * L; j < y.size() - L; ++j)
        worst = std::max (worst, static_cast<float> (std::fabs (y[j] - mean)));
    EXPECT_GT (mean, 0.05) << "the DC offset comes through";
    EXPECT_LT (worst, 0.01f) << "the tone is gone";
}

TEST (StretchVocoder, PhaseLockingKeepsALoneSineInTune)
{
    // A sine with nothing above it: its own peak must survive the thinning even though the
    // top processed bin closes every peak list.
    struct Case
    {
        int ha, hs;
    };
    // Stretch factors of about 1.2, 2.4, 4 and 6, with the analysis hop shrinking as the factor
    // grows.
    const Case cases[] = { { 256, 307 }, { 128, 304 }, { 64, 256 }, { 32, 192 } };
    const auto x = sine (4 * 44100, 440.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "hops " << c.ha << "/" << c.hs);
        for (bool mobile : { false, true })
        {
            // Both spectrum layouts: the generic table for the small hops, the one in force
            // otherwise.
            BackendScope scope (c.ha < 64 ? Backend::generic : Backend::accelerated);
            std::vector<float> y;
            int peakOfTone = -1;
            if (mobile)
            {
                CPhaseVocoderV3mobile v;
                prepare (v, c.ha, c.hs);
                y = runFrames (v, x, c.ha, c.hs);
            }
            else
            {
                CPhaseVocoderV3 v;
                prepare (v, c.ha, c.hs);
                y = runFrames (v, x, c.ha, c.hs);
                const int* peaks = v.getPeaks();
                EXPECT_EQ (peaks[v.getNumPeaks() - 1], L / 2 - 1) << "the last peak is the top processed bin";
                // L / 256 is 8, so bins 1 to 7 must fill the first seven places of the peak list
                // in order.
                for (int k = 1; k < L / 256; ++k)
                    EXPECT_EQ (peaks[k - 1], k) << "the lowest bins are always peaks";
                // 440 Hz lies at 440 * 2048 / 44100 = 20.4 bins, so bin 20 has to belong to the
                // tone's own peak. Bins 17 to 23 around it must map to that same peak, or their
                // phases would not be locked together.
                peakOfTone = v.getRegionMap()[20];
                for (int k = 17; k <= 23; ++k)
                    EXPECT_EQ (v.getRegionMap()[k], peakOfTone) << "bin " << k << " joins the tone's region";
                EXPECT_NEAR (peakOfTone, 20, 1);
            }
            const int n = static_cast<int> (y.size());
            // Measured over the middle half of the output, away from both ends. Half a cent at 440
            // Hz is about 0.13 Hz.
            EXPECT_NEAR (centsBetween (measureFrequency (y, n / 4, 3 * n / 4), 440.0), 0.0, 0.5)
                << (mobile ? "mobile" : "efficient");
        }
    }
}

TEST (StretchVocoder, ExternalTransientPositionHoldsThenRendersTheOnset)
{
    const int ha = 256, hs = 307;
    CPhaseVocoderV3 v;
    prepare (v, ha, hs);
    // Noise whose level jumps every hop, so that the classifier sees onsets everywhere.
    auto noise = randomSignal (40 * ha, 3, 1.0f);
    // The gain steps through 1, 4, 7 and 10 on successive hops and then falls back to 1.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] *= static_cast<float> (1 + (i / ha) % 4 * 3);
    std::vector<float> out (hs);
    float* o[1] = { out.data() };
    // Every frame overwrites the same output, since this test reads only the classifier's states
    // and the transient position.
    auto frame = [&] (int index)
    {
        float* in[1] = { noise.data() + index * ha };
        for (int s = 0; s < 5; ++s)
            v.process (in, nullptr, o, s);
    };
    // Twelve frames give the classifier a past to compare with before the position is set.
    for (int f = 0; f < 12; ++f)
        frame (f);

    // 3 * 256 + 10 = 778 samples ahead: two frames pass without reaching it, and the third reaches
    // it with 10 samples left over as the offset.
    v.setTransientPosition (3 * ha + 10, true);
    int holds = 0;
    for (int f = 0; f < 3; ++f)
    {
        frame (12 + f);
        int onsets = 0, held = 0;
        for (int j = 0; j < v.getNumPeaks(); ++j)
        {
            const auto state = v.getTransientState (v.getPeaks()[j]);
            onsets += state == kTransientOnset;
            held += state == kTransientHold;
        }
        if (f < 2)
        {
            EXPECT_EQ (onsets, 0) << "frame " << f << ": onsets wait for the position";
            EXPECT_FALSE (v.isTransientPositionReached());
            holds += held;
        }
        else
        {
            EXPECT_EQ (held, 0) << "held regions are released as onsets";
            EXPECT_TRUE (v.isTransientPositionReached());
            EXPECT_EQ (v.getTransientOffset(), 10);
        }
    }
    // Without this the checks for no onsets would also pass on material in which the classifier
    // found nothing to hold.
    EXPECT_GT (holds, 0) << "the material had onsets to hold";
}

TEST (StretchVocoder, StepsBelowTheInputRangeChangeNothing)
{
    const auto x = sine (44100, 440.0);
    CPhaseVocoderV3 a, b;
    prepare (a, 256, 307);
    prepare (b, 256, 307);
    std::vector<float> outA (307), outB (307);
    float* oa[1] = { outA.data() };
    float* ob[1] = { outB.data() };
    for (int f = 0; f < 40; ++f)
    {
        float* in[1] = { const_cast<float*> (x.data()) + f * 256 };
        // Only b gets the extra step. The outputs are compared exactly after each of 40 frames, so
        // a change to b's internal state would also show up in a later frame.
        b.process (in, nullptr, ob, -600);
        for (int s = 0; s < 5; ++s)
        {
            a.process (in, nullptr, oa, s);
            b.process (in, nullptr, ob, s);
        }
        ASSERT_EQ (outA, outB) << "frame " << f;
    }
}

TEST (StretchVocoder, SplitModeHandsSteadyHighBinsToTheSideInput)
{
    // Main input: 440 Hz and 5 kHz; side input (at the synthesis rate): 7 kHz. With the split
    // at 2 kHz the steady high bins come from the side input.
    const int ha = 256, hs = 307;
    CPhaseVocoderV3 v;
    prepare (v, ha, hs);
    v.setSplitMode (true);
    // Integer division gives bin 92, at about 1981 Hz, well between the 440 Hz tone and the 5 and
    // 7 kHz ones.
    v.setSplitBin (2000 * L / 44100);
    v.enableSideInput (true);
    v.setParameters (L, ha, hs, static_cast<float> (hs) / ha); // same hops: only the flags
    const int frames = 120;
    auto main = sine (frames * ha, 440.0);
    const auto high = sine (frames * ha, 5000.0, 0.3);
    for (std::size_t i = 0; i < main.size(); ++i)
        main[i] += high[i];
    // The side input advances by hs per frame, not ha, so it needs frames * hs samples and its 7
    // kHz is already at the output's pitch.
    const auto side = sine (frames * hs, 7000.0, 0.3);
    std::vector<float> y, out (hs);
    float* o[1] = { out.data() };
    for (int f = 0; f < frames; ++f)
    {
        float* in[1] = { main.data() + f * ha };
        float* s[1] = { const_cast<float*> (side.data()) + f * hs };
        for (int step = 0; step < 5; ++step)
            v.process (in, s, o, step);
        y.insert (y.end(), out.begin(), out.end());
    }
    // Amplitude of one frequency, found by correlating with a cosine and a sine. Using both makes
    // the result independent of phase, and the factor 2 / (to - from) turns a steady sine of
    // amplitude 0.5 into about 0.5.
    auto level = [&] (double hz)
    {
        double re = 0.0, im = 0.0;
        const int from = 8 * L, to = static_cast<int> (y.size()) - L;
        for (int j = from; j < to; ++j)
        {
            re += y[static_cast<std::size_t> (j)] * std::cos (2.0 * stretchPi * hz * j / 44100.0);
            im += y[static_cast<std::size_t> (j)] * std::sin (2.0 * stretchPi * hz * j / 44100.0);
        }
        return 2.0 * std::sqrt (re * re + im * im) / (to - from);
    };
    EXPECT_NEAR (level (440.0), 0.5, 0.1) << "the low band is the vocoder's";
    // Only the bins the classifier finds steady go to the side input, so its tone comes through
    // where the main input was empty, not necessarily at full level.
    EXPECT_GT (level (7000.0), 0.1) << "the high band is the side input's";
    // A tenth of the 0.3 at which the 5 kHz tone went in.
    EXPECT_LT (level (5000.0), 0.03) << "the main input's high band is replaced";
}
} // namespace dsp_stretch_vocoder_test
