// The Pro engine's level through a stretch: clicks, tones, struck chords and noise come out at
// the level they went in, and a click in the first frame after a reset at the level the same
// click has later on.

#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_stretch_level_test
{
using namespace sonivo::test::dsp;

namespace
{
constexpr double rate = 44100.0;
constexpr int clickPeriod = 22050; // a click every half second, as a loop at 120 bpm has
constexpr int proMode = 0;

/** Clicks decaying linearly over 32 frames from 0.8, the first at `lead`, then one every
    period, and a second of silence after the last. */
std::vector<float> clickTrain (int lead, int clicks)
{
    std::vector<float> x (static_cast<std::size_t> (lead + clicks * clickPeriod + 44100), 0.0f);
    for (int k = 0; k < clicks; ++k)
        for (int i = 0; i < 32; ++i)
            x[static_cast<std::size_t> (lead + k * clickPeriod + i)] = 0.8f * (1.0f - i / 32.0f);
    return x;
}

double energyDb (const std::vector<float>& y, int from, int to)
{
    double sum = 1e-20;
    for (int i = std::max (0, from); i < std::min (to, static_cast<int> (y.size())); ++i)
    {
        const double v = y[static_cast<std::size_t> (i)];
        sum += v * v;
    }
    return 10.0 * std::log10 (sum);
}

/** Energy of the click nearest `expected`: 1000 frames either side of its peak, which holds
    what the stretch spreads around a click. */
double clickEnergyDb (const std::vector<float>& y, int expected)
{
    const int from = std::max (0, expected - 3000);
    const int to = std::min (static_cast<int> (y.size()), expected + 3000);
    int top = from;
    for (int i = from; i < to; ++i)
        if (std::fabs (y[static_cast<std::size_t> (i)])
            > std::fabs (y[static_cast<std::size_t> (top)]))
            top = i;
    return energyDb (y, std::max (from, top - 1000), std::min (to, top + 1000));
}

enum class Material
{
    clicks,
    sine,
    chord,
    noise
};

std::vector<float> makeMaterial (Material m, int frames)
{
    if (m == Material::clicks)
        return clickTrain (300, frames / clickPeriod);
    if (m == Material::chord)
    {
        StretchMaterial chord;
        chord.seconds = frames / rate;
        chord.toneStart = chord.busyStart = 0.0;
        chord.toneEnd = chord.busyEnd = chord.seconds;
        return chord.make();
    }
    std::vector<float> x (static_cast<std::size_t> (frames));
    std::mt19937 random (7);
    std::normal_distribution<float> gauss (0.0f, 0.2f);
    for (int i = 0; i < frames; ++i)
    {
        const double sine = 0.5 * std::sin (2.0 * stretchPi * 440.0 * i / rate);
        const float v = m == Material::sine ? static_cast<float> (sine) : gauss (random);
        x[static_cast<std::size_t> (i)] = v;
    }
    return x;
}

const char* name (Material m)
{
    switch (m)
    {
        case Material::clicks: return "clicks";
        case Material::sine: return "sine";
        case Material::chord: return "chord";
        default: return "noise";
    }
}
} // namespace

// A passage away from the start keeps its energy per second within half a decibel, with the
// stretch slowing down and speeding up; every single click keeps its energy within a
// decibel (where it falls on the engine's hops moves it a little).
TEST (StretchLevel, EachMaterialKeepsItsLevelThroughTheStretch)
{
    struct Row
    {
        Material material;
        float stretch;
    };
    const Row rows[] = {
        { Material::clicks, 0.714285714f }, { Material::clicks, 0.857142857f },
        { Material::clicks, 1.2f },         { Material::clicks, 1.4f },
        { Material::sine, 0.714285714f },   { Material::sine, 1.25f },
        { Material::chord, 0.714285714f },  { Material::chord, 1.25f },
        { Material::noise, 0.8f },          { Material::noise, 1.25f },
    };
    const int frames = 10 * clickPeriod;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << name (row.material) << ", stretch " << row.stretch);
        const auto x = makeMaterial (row.material, frames);
        const auto run = renderStretch (proMode, x, x, row.stretch, 1.0f, 128);
        ASSERT_EQ (run.status, 0);
        // Whole click periods from the second to the ninth, half a period off the clicks. A
        // sound spread over the time is stretched with it, the clicks are not: its energy is
        // compared per second, theirs per click.
        const int from = 300 + clickPeriod / 2, to = from + 8 * clickPeriod;
        const bool clicks = row.material == Material::clicks;
        const double spread = clicks ? 0.0 : 10.0 * std::log10 (row.stretch);
        const double in = energyDb (x, from, to);
        const double out = energyDb (run.left, static_cast<int> (from * row.stretch),
                                     static_cast<int> (to * row.stretch))
                           - spread;
        EXPECT_NEAR (out, in, 0.5);
        if (! clicks)
            continue;
        const double click = clickEnergyDb (x, 300);
        for (int k = 1; k < 9; ++k)
        {
            const int at = static_cast<int> ((300 + k * clickPeriod) * row.stretch);
            EXPECT_NEAR (clickEnergyDb (run.left, at), click, 1.0) << "click " << k;
        }
    }
}

// After a reset the first frames are normalised by the window sum of the frames that exist so
// far, the first frame starts from the analysis phases, and an onset there is placed and
// weighted like any later one: a click anywhere in the first frames comes out within a decibel
// of the same click on the input.
TEST (StretchLevel, AClickInTheFirstFramesAfterAResetKeepsItsLevel)
{
    for (float stretch : { 0.714285714f, 0.857142857f, 1.2f, 1.4f })
        for (int lead : { 0, 7, 20, 50, 90, 128, 160, 200, 300 })
        {
            SCOPED_TRACE (testing::Message() << "stretch " << stretch << ", click at " << lead);
            const auto x = clickTrain (lead, 4);
            const auto run = renderStretch (proMode, x, x, stretch, 1.0f, 128);
            ASSERT_EQ (run.status, 0);
            const int at = static_cast<int> (lead * stretch);
            EXPECT_NEAR (clickEnergyDb (run.left, at), clickEnergyDb (x, lead), 1.0);
        }
}
} // namespace dsp_stretch_level_test
