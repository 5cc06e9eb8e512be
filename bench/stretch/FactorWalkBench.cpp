// Every engine mode of both generations under factors that change every block, on one channel
// and on two, offline, the way the player drives them (factors with the pitch by reference,
// then getFramesNeeded, then process with exactly that much input):
//
// 1. The factor-change table: ten minutes of output per mode and channel count, nine
//    schedules one after another (the stretch within 0.5–2, the pitch within ±12 semitones,
//    or both, changing every block, every four blocks or after a random 1–40 blocks), each
//    ending in a calm second and a half, on a 440 Hz tone with a chord struck every half
//    second and clicks on it. Counted: factor settings refused, blocks refused (process not
//    0, or an input need beyond 2^22 frames), silent blocks (the tone runs throughout),
//    non-finite samples, and how far the least input taken beyond the input the blocks'
//    stretches asked for over a calm stretch's last second strays from the first calm's.
// 2. The factor walk: as long again from a steady three-note chord (C4, E4, G4, 0.2 each),
//    stretch and pitch on a seeded random walk (every block, within 0.5–2 and ±12
//    semitones). Counted: refused blocks and clicks, samples where the slope jumps by more
//    than 0.02 (the chord's own slope changes stay below 0.007 even at +12 semitones), and
//    when the first came.
//
// Arguments: [seconds per run, default 600] [gen:mode ...] [mono|stereo]; for example
// "bench_stretch_factor_walk 60 1:0 stereo". Not a test: nothing here asserts.

#include "bench/stretch/StretchBenchSupport.h"
#include "tests/dsp/StretchTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using stretchbench::Ours;
using sonivo::test::dsp::AnyGenerationEngine;

constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr int maxNeed = 1 << 22;
constexpr double pi = 3.14159265358979323846;

/** The mode's engine, as the player creates it (blocks up to 1024 frames, and for the second
    generation a minimum combined factor of 0.1). */
struct Engine : AnyGenerationEngine
{
    Engine (const Ours& m, int channels) : AnyGenerationEngine (m.generation, m.mode, 1024, channels, rate) {}
};

/** Input frame i of channel c (the right channel is the left one, a little quieter). */
using Material = float (*) (long long i, int c);

float toneWithChords (long long i, int c)
{
    // Looped every 12 s, as the factor-change test loops its material.
    const double t = static_cast<double> (i % static_cast<long long> (12.0 * rate)) / rate;
    double v = 0.5 * std::sin (2.0 * pi * 440.0 * t);
    const double local = std::fmod (t, 0.5);
    const double decay = std::exp (-6.0 * local);
    for (double f : { 261.63, 329.63, 392.0 })
        v += 0.12 * decay * std::sin (2.0 * pi * f * t);
    if (local < 0.002)
        v += 0.6 * (1.0 - local / 0.002);
    return static_cast<float> (c == 0 ? v : 0.9 * v);
}

float steadyChord (long long i, int c)
{
    const double t = static_cast<double> (i) / rate;
    double v = 0.0;
    for (double f : { 261.63, 329.63, 392.0 })
        v += 0.2 * std::sin (2.0 * pi * f * t);
    return static_cast<float> (c == 0 ? v : 0.9 * v);
}

/** Drives one engine block by block over `material` and counts what went wrong. */
struct Run
{
    Engine& engine;
    int channels;
    Material material;
    std::vector<float> in[2], out[2];
    long long taken = 0, blocks = 0;
    double asked = 0.0; // input frames the blocks' stretches asked for
    long long refusedFactors = 0, refusedBlocks = 0, silentBlocks = 0, nonFinite = 0, clicks = 0;
    double firstRefusal = -1.0, firstClick = -1.0;
    std::string firstRefusalText;
    float previous[2] = {}, slope[2] = {};

    Run (Engine& e, int numChannels, Material m) : engine (e), channels (numChannels), material (m)
    {
        for (int c = 0; c < 2; ++c)
        {
            in[c].resize (maxNeed);
            out[c].resize (block);
        }
    }

    double seconds() const { return static_cast<double> (blocks) * block / rate; }

    /** One block at these factors; false when it did not come out. */
    bool runBlock (float stretch, float pitch, bool countClicks)
    {
        float p = pitch;
        if (engine.setFactors (&p, stretch) != 0)
            ++refusedFactors;
        const int need = engine.framesNeeded (block);
        if (need < 0 || need > maxNeed)
            return refuse (need, -1, stretch, pitch);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < need; ++i)
                in[c][static_cast<std::size_t> (i)] = material (taken + i, c);
        float* inRows[2] = { in[0].data(), in[1].data() };
        float* outRows[2] = { out[0].data(), out[1].data() };
        const int status = engine.process (inRows, need, outRows);
        taken += need; // what the engine was handed is gone whether or not it rendered
        asked += block / static_cast<double> (stretch);
        ++blocks;
        if (status != 0)
            return refuse (need, status, stretch, pitch);
        double level = 0.0;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
            {
                const float y = out[c][static_cast<std::size_t> (i)];
                if (! std::isfinite (y))
                {
                    ++nonFinite;
                    continue;
                }
                level += static_cast<double> (y) * y;
                const float s = y - previous[c];
                // The engines fade in over their first second.
                if (countClicks && seconds() > 1.0 && std::fabs (s - slope[c]) > 0.02f)
                {
                    if (clicks++ == 0)
                        firstClick = seconds() - static_cast<double> (block - i) / rate;
                }
                slope[c] = s;
                previous[c] = y;
            }
        if (seconds() > 1.0 && std::sqrt (level / (block * channels)) < 1e-3)
            ++silentBlocks;
        return true;
    }

    bool refuse (int need, int status, float stretch, float pitch)
    {
        if (refusedBlocks++ == 0)
        {
            firstRefusal = seconds();
            char text[160];
            std::snprintf (text, sizeof text, "need %d, status %d at stretch %.4f, pitch %+.2f st", need, status,
                           stretch, 12.0 * std::log2 (pitch));
            firstRefusalText = text;
        }
        return false;
    }
};

enum class Changes
{
    stretch,
    pitch,
    both
};

struct Schedule
{
    Changes what;
    int every; // blocks; 0: a seeded random 1–40
};

/** Runs `body` on a Run of the mode's engine over `material`; prints "not built" instead
    when the engine cannot be made. */
template <typename Body>
void withRun (const Ours& m, int channels, Material material, Body&& body)
{
    Engine engine (m, channels);
    if (! engine.valid())
    {
        std::printf ("%-28s %2d  not built\n", m.name, channels);
        return;
    }
    Run run (engine, channels, material);
    body (run);
}

void factorChangeRow (Run& run, const Ours& m, int channels, double seconds)
{
    const Schedule schedules[] = {
        { Changes::stretch, 1 }, { Changes::pitch, 1 }, { Changes::both, 1 },
        { Changes::stretch, 4 }, { Changes::pitch, 4 }, { Changes::both, 4 },
        { Changes::stretch, 0 }, { Changes::pitch, 0 }, { Changes::both, 0 },
    };
    std::mt19937 random (2024u + static_cast<unsigned> (10 * m.generation + m.mode));
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const int calmBlocks = static_cast<int> (1.5 * rate / block);
    const int busyBlocks = std::max (1, static_cast<int> ((seconds / 9.0 - 1.5) * rate / block));
    float stretch = 1.1f, pitch = 1.0f;
    double reference = 0.0, worstStray = 0.0;
    bool haveReference = false;

    // A calm stretch at stretch 1.1 and pitch 1; the least input taken beyond the input
    // asked for over its last second (engines take input in bursts), against the first
    // calm stretch's.
    auto calm = [&]
    {
        stretch = 1.1f;
        pitch = 1.0f;
        double excess = 1e300;
        for (int b = 0; b < calmBlocks; ++b)
        {
            run.runBlock (stretch, pitch, false);
            if (b >= calmBlocks - static_cast<int> (rate / block))
                excess = std::min (excess, static_cast<double> (run.taken) - run.asked);
        }
        if (! haveReference)
            reference = excess;
        haveReference = true;
        worstStray = std::max (worstStray, std::fabs (excess - reference));
    };
    for (int b = 0; b < static_cast<int> (4.0 * rate / block); ++b)
        run.runBlock (static_cast<float> (std::exp (std::log (0.5) + unit (random) * std::log (4.0))),
                      static_cast<float> (std::pow (2.0, (unit (random) * 24.0 - 12.0) / 12.0)), false);
    calm();
    for (const auto& schedule : schedules)
    {
        int untilChange = 0;
        for (int b = 0; b < busyBlocks; ++b)
        {
            if (--untilChange <= 0)
            {
                untilChange = schedule.every > 0 ? schedule.every : 1 + static_cast<int> (unit (random) * 40.0);
                if (schedule.what != Changes::pitch)
                    stretch = static_cast<float> (std::exp (std::log (0.5) + unit (random) * std::log (4.0)));
                if (schedule.what != Changes::stretch)
                    pitch = static_cast<float> (std::pow (2.0, (unit (random) * 24.0 - 12.0) / 12.0));
            }
            run.runBlock (stretch, pitch, false);
        }
        calm();
    }
    std::printf ("%-28s %2d %8.0f %8lld %8lld %8lld %8lld %10.0f  %s\n", m.name, channels, run.seconds(),
                 run.refusedFactors, run.refusedBlocks, run.silentBlocks, run.nonFinite, worstStray,
                 run.firstRefusalText.c_str());
}

void factorWalkRow (Run& run, const Ours& m, int channels, double seconds)
{
    std::mt19937 random (19u + static_cast<unsigned> (10 * m.generation + m.mode));
    std::normal_distribution<double> walk (0.0, 1.0);
    double logStretch = 0.0, semitones = 0.0;
    const long long blocks = static_cast<long long> (seconds * rate / block);
    for (long long b = 0; b < blocks; ++b)
    {
        logStretch = std::clamp (logStretch + 0.03 * walk (random), std::log (0.5), std::log (2.0));
        semitones = std::clamp (semitones + 0.4 * walk (random), -12.0, 12.0);
        run.runBlock (static_cast<float> (std::exp (logStretch)), static_cast<float> (std::pow (2.0, semitones / 12.0)),
                      true);
    }
    std::printf ("%-28s %2d %8.0f %8lld %8lld %8lld %10.1f  %s\n", m.name, channels, run.seconds(), run.refusedBlocks,
                 run.silentBlocks, run.clicks, run.firstClick, run.firstRefusalText.c_str());
}

} // namespace

int main (int argc, char** argv)
{
    double seconds = 600.0;
    bool mono = true, stereo = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "mono") == 0)
            stereo = false;
        else if (std::strcmp (argv[i], "stereo") == 0)
            mono = false;
        else if (std::strchr (argv[i], ':') == nullptr && std::atof (argv[i]) > 0.0)
            seconds = std::atof (argv[i]);
    }
    std::vector<int> channelCounts;
    if (mono)
        channelCounts.push_back (1);
    if (stereo)
        channelCounts.push_back (2);

    std::printf ("Factor changes: nine schedules, %.0f s per mode, 512-frame blocks at 44.1 kHz.\n", seconds);
    std::printf ("%-28s %2s %8s %8s %8s %8s %8s %10s  %s\n", "engine", "ch", "seconds", "factors", "refused",
                 "silent", "nonfin", "stray", "first refused block");
    for (int channels : channelCounts)
        for (const auto& m : stretchbench::oursList)
            if (stretchbench::selected (m, argc, argv))
            {
                withRun (m, channels, &toneWithChords, [&] (Run& run) { factorChangeRow (run, m, channels, seconds); });
                std::fflush (stdout);
            }

    std::printf ("\nFactor walk on a steady chord: %.0f s per mode; a click is a slope jump above 0.02.\n", seconds);
    std::printf ("%-28s %2s %8s %8s %8s %8s %10s  %s\n", "engine", "ch", "seconds", "refused", "silent", "clicks",
                 "first (s)", "first refused block");
    for (int channels : channelCounts)
        for (const auto& m : stretchbench::oursList)
            if (stretchbench::selected (m, argc, argv))
            {
                withRun (m, channels, &steadyChord, [&] (Run& run) { factorWalkRow (run, m, channels, seconds); });
                std::fflush (stdout);
            }
    return 0;
}
