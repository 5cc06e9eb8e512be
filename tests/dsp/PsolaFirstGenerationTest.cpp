// The first-generation PSOLA synthesis (the Pro engine's high band and the monophonic
// engines) where it differs from the second: its read position is absolute. What both
// generations share is tested with the second generation's synthesis tests.

#include "tests/dsp/PsolaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_psola_first_generation_test
{
using namespace sonivo::test::psola;

TEST (FirstGenerationPsolaSynthesis, StretchAndPitchSetTheDurationAndThePeriod)
{
    struct Case
    {
        float stretch, pitch;
        bool resampling;
        int period;
    };
    const Case cases[] = {
        { 2.0f, 1.0f, false, 100 }, { 0.5f, 1.0f, false, 100 }, { 1.5f, 1.0f, false, 100 },
        { 1.0f, 2.0f, true, 50 },   { 1.0f, 0.8f, true, 125 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "stretch " << c.stretch << ", pitch " << c.pitch);
        PsolaPipe<FirstGeneration> pipe (128);
        pipe.synthesis->setGrainResamplingDisabled (! c.resampling);
        pipe.synthesis->setStretchFactor (c.stretch);
        pipe.synthesis->setPitchFactor (c.pitch);
        const auto x = periodicWave (100.0, 40000);
        const int perBlock = static_cast<int> (std::ceil (128 / c.stretch));
        const auto y = pipe.run (x, perBlock);
        const double expected = (x.size() - 2048) * static_cast<double> (c.stretch);
        EXPECT_NEAR (static_cast<double> (y.size()), expected, 0.05 * expected);
        EXPECT_NEAR (dominantPeriod (y, 2000, std::min<std::size_t> (y.size(), 12000), 35, 160), c.period, 1);
        // The read position is absolute: the input behind what has come out plus what the
        // output buffer holds beyond it.
        const double position = pipe.synthesis->getInputPosition();
        EXPECT_GE (position, y.size() / static_cast<double> (c.stretch) - 300.0);
        EXPECT_LE (position, (y.size() + 2 * 128 + 300) / static_cast<double> (c.stretch));
    }
}
} // namespace dsp_psola_first_generation_test
