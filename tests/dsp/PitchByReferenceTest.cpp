// Every engine mode of both generations at the pitch the player asks for: the factors handed
// over as the player's stretch source hands them (formant factor 1, then the pitch by
// reference with the stretch, once, and then 128-frame blocks), a sine in, and its pitch out
// measured to a fraction of a cent.

#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch1/CDurmixProIf.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_pitch_by_reference_test
{
using namespace sonivo::test::dsp;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 128;

std::vector<float> sine (double hz, double seconds, double phase = 0.0)
{
    std::vector<float> x (static_cast<std::size_t> (seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        x[i] = static_cast<float> (0.5 * std::sin (2.0 * stretchPi * hz * t + phase));
    }
    return x;
}

struct EngineMode
{
    int generation, mode;
};

/** Renders x as the stretch source drives an engine: 128-frame blocks, the factors sent once
    (they do not change), the pitch by reference. The source does not read back the pitch;
    the run keeps it, to compare. */
StretchRun render (EngineMode m, const std::vector<float>& x, float stretch, float pitch)
{
    const FactorReference byReference = FactorReference::pitch;
    StretchRun run;
    if (m.generation == 2)
    {
        CDurmixProV3If* engine = nullptr;
        run.status = CDurmixProV3If::CreateInstance (&engine, block, 2, m.mode, 44100.0f, 0.1f);
        if (engine != nullptr)
            renderWithEngine (engine, run, x, x, stretch, pitch, block, byReference, true);
        CDurmixProV3If::DestroyInstance (engine);
    }
    else
    {
        CDurmixProIf* engine = nullptr;
        run.status = CDurmixProIf::CreateInstance (&engine, block, 2, m.mode, 44100.0f);
        if (engine != nullptr)
            renderWithEngine (engine, run, x, x, stretch, pitch, block, byReference, true);
        CDurmixProIf::DestroyInstance (&engine);
    }
    return run;
}

class PitchByReference : public ::testing::TestWithParam<EngineMode>
{
};

TEST_P (PitchByReference, ASineComesOutWithinThreeCentsOfTheAskedPitch)
{
    // A user hears a loop more than about 3 cents off as out of tune against the others. The
    // sine is monophonic material, so the monophonic PSOLA modes are held to it as well.
    const double hz = 440.0;
    const auto x = sine (hz, 2.0);
    for (float stretch : { 0.5f, 0.8f, 1.0f, 1.25f, 2.0f, 3.0f })
        for (int semitones : { -12, -7, 0, 3, 12 })
        {
            SCOPED_TRACE (::testing::Message() << "stretch " << stretch << ", " << semitones
                                               << " semitones");
            const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
            const StretchRun r = render (GetParam(), x, stretch, pitch);
            ASSERT_EQ (r.status, 0);
            ASSERT_FALSE (r.refused);
            const auto& consumed = r.consumedAfterBlock;
            ASSERT_GT (consumed.size(), 40u);

            // The steady part: past the engines' start-up, short of the input's end (and of
            // the flushed tail after it).
            const int from = static_cast<int> (0.4 * stretch * rate);
            const int to = static_cast<int> (consumed.size() * block - 0.1 * stretch * rate);
            ASSERT_GT (to - from, static_cast<int> (0.3 * stretch * rate));
            const double heard = toneFrequency (r.left, from, to, hz * pitch);
            EXPECT_NEAR (centsBetween (heard, hz * pitch), 0.0, 3.0) << "heard " << heard << " Hz";
            EXPECT_NEAR (centsBetween (heard, hz * r.pitchUsed), 0.0, 1.0)
                << "the pitch written back is the one heard (" << r.pitchUsed << ")";

            // The stretch holds too: a quarter of the way in to the end, the input consumed is
            // the output over the stretch, within the largest portion any engine takes at once
            // (the monophonic engines' 2048 + 128 + 2048 × 2 / 0.5 frames). An engine that
            // ran short of pitch marks once played stretch 0.5 at pitch 0.5 as stretch 1.
            const std::size_t first = consumed.size() / 4, last = consumed.size() - 1;
            const double output = static_cast<double> (last - first) * block;
            const double input = consumed[last] - consumed[first];
            EXPECT_NEAR (input * stretch, output, 10400.0 * stretch);
        }
}

INSTANTIATE_TEST_SUITE_P (EveryEngineMode, PitchByReference,
                          ::testing::Values (EngineMode { 2, 0 }, EngineMode { 2, 1 },
                                             EngineMode { 2, 2 }, EngineMode { 2, 3 },
                                             EngineMode { 2, 4 }, EngineMode { 1, 0 },
                                             EngineMode { 1, 1 }, EngineMode { 1, 2 },
                                             EngineMode { 1, 3 }, EngineMode { 1, 4 },
                                             EngineMode { 1, 5 }),
                          EngineModeName());

TEST (ToneFrequency, MeasuresAPlainSineToAHundredthOfACent)
{
    // The measure the table above relies on, on unprocessed sines, with guesses up to 40
    // cents off and windows that end mid-period.
    for (double hz : { 110.0, 220.0, 293.66, 440.0, 880.0, 1760.0 })
        for (double guessCents : { -40.0, 0.0, 25.0 })
        {
            SCOPED_TRACE (::testing::Message() << hz << " Hz, guess " << guessCents << " cents");
            const auto x = sine (hz, 1.0, 0.7);
            const double guess = hz * std::pow (2.0, guessCents / 1200.0);
            const double measured = toneFrequency (x, 1234, 1234 + 13337, guess);
            EXPECT_NEAR (centsBetween (measured, hz), 0.0, 0.01);
        }
}
} // namespace
} // namespace dsp_pitch_by_reference_test
