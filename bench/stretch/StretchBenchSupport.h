#pragma once

// What the stretch benchmarks share: the material, the block loop that drives one of our
// engines the way the player does, and the accuracy measures (click-to-click duration and
// pitch of a sine). Not a test: nothing here asserts.

#include "bench/BenchClocks.h"
#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch1/CDurmixProIf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace stretchbench
{
inline constexpr double sampleRate = 44100.0;
inline constexpr int blockSize = 512;
inline constexpr double seconds = 60.0;
inline constexpr float stretch = 1.25f;

struct Material
{
    std::vector<float> left, right;
};

inline Material makeMaterial()
{
    const int n = static_cast<int> (seconds * sampleRate);
    Material m;
    m.left.resize (static_cast<std::size_t> (n));
    m.right.resize (static_cast<std::size_t> (n));
    const double pi = 3.14159265358979323846;
    unsigned noise = 12345u;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        double chord = 0.0;
        for (double f : { 220.0, 277.18, 329.63, 440.0 })
            chord += 0.08 * std::sin (2.0 * pi * f * t);
        // A drum-like pattern at 120 bpm: a thump on every beat, a noisy tick on the off-beats.
        const double beat = std::fmod (t, 0.5);
        const double offBeat = std::fmod (t + 0.25, 0.5);
        noise = noise * 1664525u + 1013904223u;
        const double white = (static_cast<double> (noise >> 8) / 8388608.0) - 1.0;
        const double kick = 0.6 * std::exp (-30.0 * beat) * std::sin (2.0 * pi * 60.0 * beat);
        const double tick = 0.25 * std::exp (-120.0 * offBeat) * white;
        m.left[static_cast<std::size_t> (i)] = static_cast<float> (chord + kick + tick);
        m.right[static_cast<std::size_t> (i)] = static_cast<float> (0.9 * chord + kick - 0.5 * tick);
    }
    return m;
}

using benchClock::threadSeconds;

/** One of our engines: generation 2 (CDurmixProV3If) or 1 (CDurmixProIf) and its mode. */
struct Ours
{
    int generation, mode;
    const char* name;
};

inline const Ours oursList[] = {
    { 2, 0, "v2 mode 0 (Pro core)" },     { 2, 1, "v2 mode 1 (efficient core)" },
    { 2, 2, "v2 mode 2 (mobile core)" },  { 2, 3, "v2 mode 3 (mono, tracking)" },
    { 2, 4, "v2 mode 4 (mono)" },         { 1, 0, "v1 mode 0 (Pro)" },
    { 1, 1, "v1 mode 1 (Pro)" },          { 1, 2, "v1 mode 2 (Classic)" },
    { 1, 3, "v1 mode 3 (Classic)" },      { 1, 4, "v1 mode 4 (mono, tracking)" },
    { 1, 5, "v1 mode 5 (mono)" },
};

/** Whether the command line names this engine ("1:0" for first-generation mode 0); every
    engine when no gen:mode argument names one. */
inline bool selected (const Ours& which, int argc, char** argv)
{
    bool named = false;
    for (int i = 1; i < argc; ++i)
    {
        const char* colon = std::strchr (argv[i], ':');
        if (colon == nullptr)
            continue;
        named = true;
        if (std::atoi (argv[i]) == which.generation && std::atoi (colon + 1) == which.mode)
            return true;
    }
    return ! named;
}

template <typename Engine>
inline double drive (Engine* engine, const Material& m, float pitch, std::vector<float>* capture)
{
    std::vector<float> outL (blockSize), outR (blockSize);
    float* out[2] = { outL.data(), outR.data() };
    const int total = static_cast<int> (m.left.size());
    int position = 0;
    const double start = threadSeconds();
    for (;;)
    {
        float p = pitch;
        engine->setFormantFactor (1.0f);
        engine->setPitchRefStretchFactor (&p, false, stretch);
        const int need = engine->getFramesNeeded (blockSize);
        if (need < 0 || position + need > total)
            break;
        float* in[2] = { const_cast<float*> (m.left.data()) + position, const_cast<float*> (m.right.data()) + position };
        const int status = engine->process (in, need, out);
        position += need;
        if (capture != nullptr && status == 0)
            capture->insert (capture->end(), outL.begin(), outL.end());
    }
    const double used = threadSeconds() - start;
    for (int guard = 0; capture != nullptr && guard < 100000; ++guard)
    {
        const int got = engine->flushBuffer (out);
        if (got <= 0)
            break;
        capture->insert (capture->end(), outL.begin(), outL.begin() + got);
    }
    return used;
}

// Returns seconds of CPU time, or a negative value when the engine is not available.
inline double runOurs (const Material& m, const Ours& which, float pitch, std::vector<float>* capture = nullptr)
{
    if (which.generation == 2)
    {
        CDurmixProV3If* engine = nullptr;
        if (CDurmixProV3If::CreateInstance (&engine, 1024, 2, which.mode, static_cast<float> (sampleRate), 0.1f) != 0)
            return -1.0;
        const double used = drive (engine, m, pitch, capture);
        CDurmixProV3If::DestroyInstance (engine);
        return used;
    }
    CDurmixProIf* engine = nullptr;
    if (CDurmixProIf::CreateInstance (&engine, 1024, 2, which.mode, static_cast<float> (sampleRate)) != 0)
        return -1.0;
    const double used = drive (engine, m, pitch, capture);
    CDurmixProIf::DestroyInstance (&engine);
    return used;
}

/** Accuracy material: a 440 Hz sine with a click at 2 s and one at 8 s (stereo, equal). */
inline Material makeAccuracyMaterial()
{
    const int n = static_cast<int> (10.0 * sampleRate);
    Material m;
    m.left.resize (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        m.left[static_cast<std::size_t> (i)] = static_cast<float> (0.3 * std::sin (2.0 * 3.14159265358979323846 * 440.0 * i / sampleRate));
    for (double t : { 2.0, 8.0 })
        m.left[static_cast<std::size_t> (t * sampleRate)] += 0.9f;
    m.right = m.left;
    return m;
}

/** Position of the strongest first difference in [from, to). */
inline std::size_t clickAt (const std::vector<float>& y, std::size_t from, std::size_t to)
{
    std::size_t at = from;
    float best = 0.0f;
    for (std::size_t i = std::max<std::size_t> (from, 1); i < std::min (to, y.size()); ++i)
        if (std::fabs (y[i] - y[i - 1]) > best)
        {
            best = std::fabs (y[i] - y[i - 1]);
            at = i;
        }
    return at;
}

/** Frequency from the rising zero crossings over [from, to). */
inline double frequencyOf (const std::vector<float>& y, std::size_t from, std::size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = std::max<std::size_t> (from, 1); i < std::min (to, y.size()); ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f)
        {
            const double t = static_cast<double> (i - 1) + y[i - 1] / static_cast<double> (y[i - 1] - y[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

/** Prints the click-to-click duration error (ms, against 6 s × stretch) and the pitch error
    (cents) of one engine's output of the accuracy material. */
inline void accuracyRow (const std::string& name, int semitones, const std::vector<float>& y, bool available)
{
    if (! available || y.size() < static_cast<std::size_t> (9.0 * stretch * sampleRate))
    {
        std::printf ("%-28s %+5d  %12s\n", name.c_str(), semitones, "not built");
        return;
    }
    const std::size_t mid = static_cast<std::size_t> (5.0 * stretch * sampleRate);
    const std::size_t a = clickAt (y, 0, mid), b = clickAt (y, mid, y.size());
    const double durationError = (static_cast<double> (b - a) - 6.0 * stretch * sampleRate) / sampleRate * 1000.0;
    const double expected = 440.0 * std::pow (2.0, semitones / 12.0);
    const double f = frequencyOf (y, a + static_cast<std::size_t> (0.5 * sampleRate), b - static_cast<std::size_t> (0.5 * sampleRate));
    const double cents = f > 0.0 ? 1200.0 * std::log2 (f / expected) : 0.0;
    std::printf ("%-28s %+5d  %14.2f %12.2f\n", name.c_str(), semitones, durationError, cents);
}

/** Prints the accuracy table of our engines (those `include` accepts) at 0 and +3 semitones. */
inline void printAccuracyTable (const std::function<bool (const Ours&)>& include)
{
    const Material accuracy = makeAccuracyMaterial();
    std::printf ("\nAccuracy: 440 Hz sine with clicks at 2 s and 8 s, stretch %.2f.\n", stretch);
    std::printf ("%-28s %-6s %14s %12s\n", "engine", "pitch", "duration (ms)", "pitch (ct)");
    for (int semitones : { 0, 3 })
    {
        const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
        for (const auto& which : oursList)
        {
            if (! include (which))
                continue;
            std::vector<float> y;
            const bool ok = runOurs (accuracy, which, pitch, &y) >= 0.0;
            accuracyRow (which.name, semitones, y, ok);
        }
    }
}

inline double best (const std::function<double()>& run, int repeats)
{
    double result = run();
    for (int i = 1; i < repeats && result >= 0.0; ++i)
        result = std::min (result, run());
    return result;
}
} // namespace stretchbench
