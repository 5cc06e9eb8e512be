// A tone that a loop joins to itself, in phase within a fraction of a period, goes on through
// the correction at its level: the join moves the tone's phase a little over a few frames,
// which the onset classification may take for an onset, but a partial that goes on at its
// pitch and level is no new note. Taken as one, its old self went on corrected beside an
// uncorrected difference of up to twice its level (a swell, then a notch of 14 to 28 dB
// lasting about 6 ms), and it came back to steady with a phase of its own that cancelled
// what the overlap still held.

#include "dsp/intonix/Intonix.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dsp_intonix_tone_join_test
{
using namespace sonivo::test::dsp;

namespace
{
constexpr double rate = 44100.0;
constexpr int millisecond = 44;

/** A tone whose phase moves by `slide` radians over `frames` frames from frame `at` on (a
    loop joined to itself by a fade between two places almost in phase). */
std::vector<float> joinedTone (double hz, double amplitude, int length, int at, double slide,
                               int frames)
{
    std::vector<float> x (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        const double moved = slide * std::clamp ((double) (i - at) / frames, 0.0, 1.0);
        x[static_cast<std::size_t> (i)] =
            static_cast<float> (amplitude * std::sin (2.0 * stretchPi * hz * i / rate + moved));
    }
    return x;
}

/** The output of a processor correcting the whole signal (correction factor 1), fed what it
    asks for 128-frame blocks: output frame i is input frame i. */
std::vector<float> corrected (const std::vector<float>& x)
{
    IntonixIf* p = nullptr;
    EXPECT_EQ (IntonixIf::CreateInstance (p, 128, 2, static_cast<float> (rate)), 0);
    p->setLeadIn (true);
    p->setPitchCorrectFactor (1.0f);
    std::vector<float> y;
    std::vector<float> a (16384), b (16384), oa (128), ob (128);
    std::size_t at = 0;
    for (;;)
    {
        const int need = p->setBlockSize (128);
        if (at + static_cast<std::size_t> (need) > x.size())
            break;
        std::copy (x.begin() + static_cast<long> (at), x.begin() + static_cast<long> (at) + need, a.begin());
        std::copy (x.begin() + static_cast<long> (at), x.begin() + static_cast<long> (at) + need, b.begin());
        at += static_cast<std::size_t> (need);
        float* in[2] = { a.data(), b.data() };
        float* out[2] = { oa.data(), ob.data() };
        const int got = p->process (in, need, out);
        y.insert (y.end(), oa.begin(), oa.begin() + got);
    }
    IntonixIf::DestroyInstance (p);
    return y;
}

double levelDb (const std::vector<float>& y, int centre)
{
    double sum = 0.0;
    for (int i = centre - millisecond / 2; i < centre + millisecond / 2; ++i)
        sum += static_cast<double> (y[static_cast<std::size_t> (i)]) * y[static_cast<std::size_t> (i)];
    return 10.0 * std::log10 (sum / millisecond + 1.0e-12);
}

/** How far, at worst, a 1-ms window within 60 ms of frame `at` lies above the loudest or
    below the quietest window 5 to 30 ms either side of it. */
double worstLevelStep (const std::vector<float>& y, int at)
{
    double worst = 0.0;
    for (int t = at - 60 * millisecond; t <= at + 60 * millisecond; t += 4)
    {
        double quietest = 1000.0, loudest = -1000.0;
        for (int u = t - 30 * millisecond; u <= t + 30 * millisecond; u += 4)
        {
            if (std::abs (u - t) < 5 * millisecond)
                continue;
            quietest = std::min (quietest, levelDb (y, u));
            loudest = std::max (loudest, levelDb (y, u));
        }
        const double here = levelDb (y, t);
        worst = std::max ({ worst, here - loudest, quietest - here });
    }
    return worst;
}
} // namespace

TEST (IntonixToneJoin, ACorrectedToneKeepsItsLevelWhereALoopJoinMovesItsPhase)
{
    struct Case
    {
        double hz, slide;
        int offset; // of the join from a whole second: where it falls on the analysis hops
    };
    // 452 Hz and 677 Hz: 47 cents above A4 and E5, moved down to them. A fade of 128 frames
    // between two places of a tone up to a twenty-fifth of a period apart moves its phase by
    // up to a quarter radian (the fade itself dips by less than 0.07 dB).
    const Case cases[] = {
        { 452.0, 0.1, 97 },  { 452.0, -0.25, 311 }, { 452.0, 0.25, 200 },
        { 677.0, 0.1, 97 },  { 677.0, -0.25, 311 }, { 677.0, 0.25, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz, phase moved by " + juce::String (c.slide)
                      + " at frame " + juce::String (c.offset) + " of a second");
        const int at = static_cast<int> (rate) + c.offset;
        const auto y = corrected (joinedTone (c.hz, 0.25, at + static_cast<int> (rate) * 3 / 4, at, c.slide, 128));
        ASSERT_GT (static_cast<int> (y.size()), at + 24000);
        EXPECT_LE (worstLevelStep (y, at), 1.0);
        // Corrected before and after the join.
        const double target = c.hz == 452.0 ? 440.0 : 659.2551;
        EXPECT_NEAR (centsBetween (measureFrequency (y, at - 30000, at - 8000), target), 0.0, 3.0);
        EXPECT_NEAR (centsBetween (measureFrequency (y, at + 8000, at + 24000), target), 0.0, 3.0);
    }
}
} // namespace dsp_intonix_tone_join_test
