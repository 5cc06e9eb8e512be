// A steady sine keeps its level through every engine mode that shifts a sine's frequency with
// the pitch, from 50 Hz to 16 kHz and densely across the Pro engines' band split.

#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_stretch_tone_level_test
{
using namespace sonivo::test::dsp;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr double amplitude = 0.5;

struct EngineMode
{
    int generation, mode;
    /** The band split the Pro engines sweep across (0: no split), in Hz. */
    double splitFrom, splitTo;
};

std::ostream& operator<< (std::ostream& os, const EngineMode& m)
{
    return os << "generation " << m.generation << " mode " << m.mode;
}

/** The mode's engine on one channel, reset between tones. */
struct Engine : AnyGenerationEngine
{
    explicit Engine (const EngineMode& m) : AnyGenerationEngine (m.generation, m.mode, block, 1, rate) {}
};

/** The output level of a steady sine of `hz` in dB against the input's: rendered from a reset
    for half a second, measured over whole periods of the shifted tone in the last quarter
    second (past every engine's start). */
double toneLevelDb (Engine& engine, double hz, float stretch, float pitch)
{
    engine.reset();
    float p = pitch;
    if (engine.setFactors (&p, stretch) != 0)
        return -100.0;
    std::vector<float> in (1 << 16), out;
    std::vector<float> o (block);
    float* inRows[1] = { in.data() };
    float* outRows[1] = { o.data() };
    long long taken = 0;
    const int blocks = static_cast<int> (0.5 * rate / block);
    out.reserve (static_cast<std::size_t> (blocks * block));
    for (int b = 0; b < blocks; ++b)
    {
        p = pitch;
        engine.setFactors (&p, stretch);
        const int need = engine.framesNeeded (block);
        if (need < 0 || need > static_cast<int> (in.size()))
            return -100.0;
        for (int i = 0; i < need; ++i)
            in[static_cast<std::size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * stretchPi * hz * static_cast<double> (taken + i) / rate));
        if (engine.process (inRows, need, outRows) != 0)
            return -100.0;
        taken += need;
        out.insert (out.end(), o.begin(), o.end());
    }
    const double period = rate / (hz * p);
    const int span = static_cast<int> (std::round (std::max (4.0, std::round (0.25 * rate / period)) * period));
    const int to = static_cast<int> (out.size());
    double sum = 0.0;
    for (int i = to - span; i < to; ++i)
        sum += static_cast<double> (out[static_cast<std::size_t> (i)]) * out[static_cast<std::size_t> (i)];
    return 10.0 * std::log10 (sum / span / (0.5 * amplitude * amplitude));
}

class ToneLevel : public ::testing::TestWithParam<EngineMode>
{
};
} // namespace

// A user hears a steady partial that comes out more than a decibel off as a notch or a bump
// in every pad, vocal or guitar loop. Each mode is checked at stretch 0.75, 1 and 1.25 and at
// -12, 0 and +7 semitones, on tones from 50 Hz to 16 kHz (a sixth of an octave apart) whose
// shifted frequency stays below 16 kHz, and for the Pro engines every 25 Hz across their band
// split, where the two bands must sum to the input in magnitude and phase. The monophonic
// modes that lay grains without resampling them keep a sine's energy at its own frequency,
// as their design has it, and are not in this table.
TEST_P (ToneLevel, ASteadySineKeepsItsLevelWithinADecibel)
{
    const EngineMode mode = GetParam();
    Engine engine (mode);
    ASSERT_TRUE (engine.valid());
    std::vector<double> tones;
    for (double hz = 50.0; hz < 16000.0; hz *= 1.122462)
        tones.push_back (hz);
    for (double hz = mode.splitFrom; mode.splitTo > 0.0 && hz <= mode.splitTo; hz += 25.0)
        tones.push_back (hz);
    for (float stretch : { 0.75f, 1.0f, 1.25f })
        for (int semitones : { -12, 0, 7 })
        {
            const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
            for (double hz : tones)
            {
                if (hz * pitch >= 16000.0)
                    continue;
                SCOPED_TRACE (::testing::Message() << "stretch " << stretch << ", " << semitones << " semitones, " << hz << " Hz");
                EXPECT_NEAR (toneLevelDb (engine, hz, stretch, pitch), 0.0, 1.0);
            }
        }
}

// The first generation splits at 2 kHz (its ramp 345 Hz below), the second at 1.5 kHz (its
// splitter's ramp 345 Hz below, the vocoder's regions at the split bin).
INSTANTIATE_TEST_SUITE_P (EveryModeThatShiftsASine, ToneLevel,
                          ::testing::Values (EngineMode { 2, 0, 1100.0, 1700.0 }, EngineMode { 2, 1, 0.0, 0.0 },
                                             EngineMode { 2, 2, 0.0, 0.0 }, EngineMode { 2, 4, 0.0, 0.0 },
                                             EngineMode { 1, 0, 1550.0, 2150.0 }, EngineMode { 1, 1, 1550.0, 2150.0 },
                                             EngineMode { 1, 2, 0.0, 0.0 }, EngineMode { 1, 3, 0.0, 0.0 },
                                             EngineMode { 1, 5, 0.0, 0.0 }),
                          EngineModeName());
} // namespace dsp_stretch_tone_level_test
