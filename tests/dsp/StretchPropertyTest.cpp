// Properties of the efficient and the mobile engine over real material, for every
// combination of stretch and pitch the player commonly uses.

#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch1/CDurmixProIf.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_stretch_property_test
{
using namespace sonivo::test::dsp;

namespace
{
const std::vector<float>& material()
{
    static const std::vector<float> x = StretchMaterial().make();
    return x;
}

using PropertyCase = std::tuple<int, float, int>; // mode, stretch, semitones

class StretchProperties : public ::testing::TestWithParam<PropertyCase>
{
};

StretchRun renderFirstGeneration (int mode, const std::vector<float>& x, float stretch, float pitch)
{
    StretchRun run;
    CDurmixProIf* engine = nullptr;
    run.status = CDurmixProIf::CreateInstance (&engine, 1024, 2, mode, 44100.0f);
    if (run.status != 0)
        return run;
    renderWithEngine (engine, run, x, x, stretch, pitch, 512);
    CDurmixProIf::DestroyInstance (&engine);
    return run;
}

/** The properties every engine keeps; `largestHop` is the engine's largest analysis hop. */
void checkProperties (const std::function<StretchRun()>& render, float stretch, float pitch, double largestHop)
{
    const auto& x = material();
    const StretchRun run = render();
    ASSERT_EQ (run.status, 0);
    ASSERT_FALSE (run.refused);
    EXPECT_EQ (run.allocations, 0u) << "the block loop must not allocate";

    const double s = run.stretchUsed;
    EXPECT_NEAR (s, stretch, stretch * 0.02) << "the written-back stretch stays near the request";

    // No NaN or Inf; L = R stays L = R.
    float peak = 0.0f, worstDifference = 0.0f;
    for (std::size_t i = 0; i < run.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (run.left[i]) && std::isfinite (run.right[i])) << "frame " << i;
        peak = std::max (peak, std::fabs (run.left[i]));
        worstDifference = std::max (worstDifference, std::fabs (run.left[i] - run.right[i]));
    }
    EXPECT_GT (peak, 0.2f);
    EXPECT_LE (worstDifference, 1e-5f * peak);

    // Pitch on the steady part of the tone.
    const double sr = 44100.0;
    const double f = measureFrequency (run.left, static_cast<int> (2.0 * s * sr), static_cast<int> (5.0 * s * sr));
    EXPECT_NEAR (centsBetween (f, 440.0 * pitch), 0.0, 5.0) << "measured " << f << " Hz";

    // Duration: from the first second of output on, every block's input is consumed at the
    // rate 1 / stretch, so 10 s of input make 10 s × stretch of output within one hop.
    const int block = 512;
    const auto& consumed = run.consumedAfterBlock;
    const int first = static_cast<int> (sr * s / block);
    ASSERT_GT (static_cast<int> (consumed.size()), first + 1);
    const double outputFrames = static_cast<double> (consumed.size() - 1 - static_cast<std::size_t> (first)) * block;
    const double inputFrames = consumed.back() - consumed[static_cast<std::size_t> (first)];
    const double hop = largestHop * s; // the largest analysis hop, in output frames
    EXPECT_GT (inputFrames, 0.8 * (x.size() - sr * s / s));
    EXPECT_NEAR (outputFrames, inputFrames * s, hop);
    EXPECT_GE (static_cast<double> (run.left.size()), consumed.back() * s - hop) << "the flush delivers the tail";

    // A second run is bit-identical.
    const StretchRun again = render();
    ASSERT_EQ (again.left.size(), run.left.size());
    EXPECT_EQ (std::memcmp (again.left.data(), run.left.data(), run.left.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (again.right.data(), run.right.data(), run.right.size() * sizeof (float)), 0);
}

TEST_P (StretchProperties, DurationPitchStabilityAndDeterminism)
{
    const auto [mode, stretch, semitones] = GetParam();
    const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
    // The monophonic engines (modes 3 and 4) take their input in larger portions while the
    // marks catch up, as the first generation's do.
    checkProperties ([&, m = mode, s = stretch] { return renderStretch (m, material(), material(), s, pitch); }, stretch,
                     pitch, mode >= 3 ? 6656.0 : (mode == 2 ? 512.0 : 256.0));
}

class StretchPropertiesByPitch : public ::testing::TestWithParam<PropertyCase>
{
};

TEST_P (StretchPropertiesByPitch, DurationPitchStabilityAndDeterminism)
{
    // The factors as the player's stretch source hands them: the pitch by reference, so the
    // stretch stays exact and the engine writes back the pitch it uses.
    const auto [mode, stretch, semitones] = GetParam();
    const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
    checkProperties (
        [&, m = mode, s = stretch] {
            auto run = renderStretch (m, material(), material(), s, pitch, 512, FactorReference::pitch);
            EXPECT_EQ (run.stretchUsed, s);
            EXPECT_NEAR (centsBetween (run.pitchUsed, pitch), 0.0, 5.0);
            return run;
        },
        // Where its vocoder's analysis hop does not divide the split hop, the Pro core reads
        // input a split hop at a time, up to one hop ahead of its vocoder.
        stretch, pitch, mode == 1 ? 256.0 : 512.0);
}

class FirstGenerationProperties : public ::testing::TestWithParam<PropertyCase>
{
};

TEST_P (FirstGenerationProperties, DurationPitchStabilityAndDeterminism)
{
    const auto [mode, stretch, semitones] = GetParam();
    const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
    // The monophonic engines take their input in portions of up to 2048 + 512 + 2048 / stretch
    // frames while the marks catch up (6656 at stretch 0.5).
    checkProperties ([&, m = mode, s = stretch] { return renderFirstGeneration (m, material(), s, pitch); }, stretch,
                     pitch, mode >= 4 ? 6656.0 : 1024.0);
}

std::string caseName (const ::testing::TestParamInfo<PropertyCase>& info)
{
    const auto [mode, stretch, semitones] = info.param;
    std::string name = mode == 0 ? "pro" : (mode == 1 ? "efficient" : (mode == 2 ? "mobile" : "mono" + std::to_string (mode)));
    name += "_x" + std::to_string (static_cast<int> (stretch * 100));
    name += semitones < 0 ? "_down" + std::to_string (-semitones) : "_up" + std::to_string (semitones);
    return name;
}

INSTANTIATE_TEST_SUITE_P (StretchEngines, StretchProperties,
                          ::testing::Combine (::testing::Values (1, 2),
                                              ::testing::Values (0.5f, 0.8f, 1.0f, 1.25f, 2.0f, 4.0f),
                                              ::testing::Values (-12, -3, 0, 3, 7)),
                          caseName);

// The Pro core over the same material, at the factors the player uses most.
INSTANTIATE_TEST_SUITE_P (ProCore, StretchProperties,
                          ::testing::Combine (::testing::Values (0),
                                              ::testing::Values (0.5f, 1.0f, 1.25f, 2.0f, 4.0f),
                                              ::testing::Values (-5, 0, 7)),
                          caseName);

// Combined factors between 6 and 10: every analysis is synthesised several times.
INSTANTIATE_TEST_SUITE_P (RepeatedAnalyses, StretchProperties,
                          ::testing::Values (PropertyCase { 0, 3.5f, 12 }, PropertyCase { 0, 2.0f, 24 },
                                             PropertyCase { 1, 2.0f, 24 }, PropertyCase { 2, 3.5f, 12 }),
                          caseName);

INSTANTIATE_TEST_SUITE_P (PitchByReference, StretchPropertiesByPitch,
                          ::testing::Combine (::testing::Values (0, 1), ::testing::Values (0.8f, 3.5f),
                                              ::testing::Values (-7, 12)),
                          caseName);

// The monophonic engines at their own pitch, as in the first generation below.
INSTANTIATE_TEST_SUITE_P (MonophonicEngine, StretchProperties,
                          ::testing::Combine (::testing::Values (3, 4),
                                              ::testing::Values (0.5f, 0.8f, 1.0f, 1.25f, 2.0f, 4.0f),
                                              ::testing::Values (0)),
                          caseName);

std::string firstGenerationName (const ::testing::TestParamInfo<PropertyCase>& info)
{
    const auto [mode, stretch, semitones] = info.param;
    std::string name = mode <= 1 ? "pro" : (mode <= 3 ? "classic" : "mono");
    name += std::to_string (mode) + "_x" + std::to_string (static_cast<int> (stretch * 100));
    name += semitones < 0 ? "_down" + std::to_string (-semitones) : "_up" + std::to_string (semitones);
    return name;
}

// The Pro engine: modes 0 and 1 are the same engine, so mode 1 runs a smaller set.
INSTANTIATE_TEST_SUITE_P (ProEngine, FirstGenerationProperties,
                          ::testing::Combine (::testing::Values (0),
                                              ::testing::Values (0.5f, 1.0f, 1.25f, 2.0f, 4.0f),
                                              ::testing::Values (-12, -3, 0, 7)),
                          firstGenerationName);

INSTANTIATE_TEST_SUITE_P (ProEngineModeOne, FirstGenerationProperties,
                          ::testing::Combine (::testing::Values (1), ::testing::Values (0.8f, 1.25f),
                                              ::testing::Values (-5, 3)),
                          firstGenerationName);

// The monophonic engines at their own pitch; their pitch under a pitch shift, and their
// stretch with it, are held by the pitch-by-reference table of every engine mode.
INSTANTIATE_TEST_SUITE_P (MonophonicEngine, FirstGenerationProperties,
                          ::testing::Combine (::testing::Values (4, 5),
                                              ::testing::Values (0.5f, 0.8f, 1.0f, 1.25f, 2.0f, 4.0f),
                                              ::testing::Values (0)),
                          firstGenerationName);

INSTANTIATE_TEST_SUITE_P (ClassicEngine, FirstGenerationProperties,
                          ::testing::Combine (::testing::Values (2),
                                              ::testing::Values (0.5f, 1.0f, 1.25f, 2.0f, 4.0f),
                                              ::testing::Values (-12, -3, 0, 7)),
                          firstGenerationName);

} // namespace
} // namespace dsp_stretch_property_test
