// Renders 60 s of stereo 44.1 kHz material (a drum-like click pattern over a chord) at
// stretch 1.25 with pitch 0 and +3 semitones, in blocks of 512 frames on one thread, through
// every engine mode of both generations and through Rubber Band (R2 "faster", R3 "finer", real-time mode) and
// SoundTouch. Prints multiples of real time (seconds of input per second of thread CPU time)
// and each engine's ratio to every peer; then, on a 440 Hz sine with two clicks, each
// engine's click-to-click duration error and pitch error. Not a test: nothing here asserts.

#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch1/CDurmixProIf.h"

#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double seconds = 60.0;
constexpr float stretch = 1.25f;

struct Material
{
    std::vector<float> left, right;
};

Material makeMaterial()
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

double threadSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double> (ts.tv_sec) + ts.tv_nsec * 1e-9;
}

/** One of our engines: generation 2 (CDurmixProV3If) or 1 (CDurmixProIf) and its mode. */
struct Ours
{
    int generation, mode;
    const char* name;
};

const Ours oursList[] = {
    { 2, 0, "v2 mode 0 (Pro core)" },     { 2, 1, "v2 mode 1 (efficient core)" },
    { 2, 2, "v2 mode 2 (mobile core)" },  { 2, 3, "v2 mode 3 (mono, tracking)" },
    { 2, 4, "v2 mode 4 (mono)" },         { 1, 0, "v1 mode 0 (Pro)" },
    { 1, 1, "v1 mode 1 (Pro)" },          { 1, 2, "v1 mode 2 (Classic)" },
    { 1, 3, "v1 mode 3 (Classic)" },      { 1, 4, "v1 mode 4 (mono, tracking)" },
    { 1, 5, "v1 mode 5 (mono)" },
};

template <typename Engine>
double drive (Engine* engine, const Material& m, float pitch, std::vector<float>* capture)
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
double runOurs (const Material& m, const Ours& which, float pitch, std::vector<float>* capture = nullptr)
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

double runRubberBand (const Material& m, bool finer, float pitch, std::vector<float>* capture = nullptr)
{
    using RB = RubberBand::RubberBandStretcher;
    const RB::Options options = RB::OptionProcessRealTime | (finer ? RB::OptionEngineFiner : RB::OptionEngineFaster);
    RB rb (static_cast<size_t> (sampleRate), 2, options, stretch, pitch);
    rb.setMaxProcessSize (blockSize);
    std::vector<float> outL (blockSize), outR (blockSize);
    float* out[2] = { outL.data(), outR.data() };
    const int total = static_cast<int> (m.left.size());
    const double start = threadSeconds();
    for (int position = 0; position < total; position += blockSize)
    {
        const int n = std::min (blockSize, total - position);
        const float* in[2] = { m.left.data() + position, m.right.data() + position };
        rb.process (in, static_cast<size_t> (n), position + n >= total);
        while (rb.available() > 0)
        {
            const int got = static_cast<int> (rb.retrieve (out, static_cast<size_t> (std::min (rb.available(), blockSize))));
            if (capture != nullptr)
                capture->insert (capture->end(), outL.begin(), outL.begin() + got);
        }
    }
    return threadSeconds() - start;
}

double runSoundTouch (const Material& m, float semitones, std::vector<float>* capture = nullptr)
{
    soundtouch::SoundTouch st;
    st.setSampleRate (static_cast<unsigned> (sampleRate));
    st.setChannels (2);
    st.setTempo (1.0 / stretch);
    st.setPitchSemiTones (semitones);
    std::vector<soundtouch::SAMPLETYPE> in (2 * blockSize), out (2 * blockSize);
    const int total = static_cast<int> (m.left.size());
    const double start = threadSeconds();
    for (int position = 0; position < total; position += blockSize)
    {
        const int n = std::min (blockSize, total - position);
        for (int i = 0; i < n; ++i)
        {
            in[static_cast<std::size_t> (2 * i)] = static_cast<soundtouch::SAMPLETYPE> (m.left[static_cast<std::size_t> (position + i)]);
            in[static_cast<std::size_t> (2 * i + 1)] = static_cast<soundtouch::SAMPLETYPE> (m.right[static_cast<std::size_t> (position + i)]);
        }
        st.putSamples (in.data(), static_cast<unsigned> (n));
        for (unsigned got; (got = st.receiveSamples (out.data(), blockSize)) > 0;)
            for (unsigned i = 0; capture != nullptr && i < got; ++i)
                capture->push_back (static_cast<float> (out[2 * i]));
    }
    const double used = threadSeconds() - start;
    if (capture != nullptr)
    {
        st.flush();
        for (unsigned got; (got = st.receiveSamples (out.data(), blockSize)) > 0;)
            for (unsigned i = 0; i < got; ++i)
                capture->push_back (static_cast<float> (out[2 * i]));
    }
    return used;
}

/** Accuracy material: a 440 Hz sine with a click at 2 s and one at 8 s (stereo, equal). */
Material makeAccuracyMaterial()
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
std::size_t clickAt (const std::vector<float>& y, std::size_t from, std::size_t to)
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
double frequencyOf (const std::vector<float>& y, std::size_t from, std::size_t to)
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
void accuracyRow (const std::string& name, int semitones, const std::vector<float>& y, bool available)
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

double best (const std::function<double()>& run, int repeats)
{
    double result = run();
    for (int i = 1; i < repeats && result >= 0.0; ++i)
        result = std::min (result, run());
    return result;
}
} // namespace

int main (int, char**)
{
    const Material m = makeMaterial();
    const int repeats = 3;
    std::printf ("Stretch %.2f, %d-frame blocks, %.0f s stereo at 44.1 kHz, best of %d, one thread.\n", stretch,
                 blockSize, seconds, repeats);
    std::printf ("%-28s %-6s %12s %10s %10s %12s\n", "engine", "pitch", "x realtime", "/ RB R2", "/ RB R3", "/ SoundTouch");
    for (int semitones : { 0, 3 })
    {
        const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
        const double r2 = best ([&] { return runRubberBand (m, false, pitch); }, repeats);
        const double r3 = best ([&] { return runRubberBand (m, true, pitch); }, repeats);
        const double touch = best ([&] { return runSoundTouch (m, static_cast<float> (semitones)); }, repeats);
        auto row = [&] (const std::string& name, double used)
        {
            if (used < 0.0)
            {
                std::printf ("%-28s %+5d  %12s\n", name.c_str(), semitones, "not built");
                return;
            }
            const double x = seconds / used;
            std::printf ("%-28s %+5d  %12.1f %10.2f %10.2f %12.2f\n", name.c_str(), semitones, x, x / (seconds / r2),
                         x / (seconds / r3), x / (seconds / touch));
        };
        for (const auto& which : oursList)
            row (which.name, best ([&] { return runOurs (m, which, pitch); }, repeats));
        row ("Rubber Band R2 (faster)", r2);
        row ("Rubber Band R3 (finer)", r3);
        row ("SoundTouch", touch);
    }

    const Material accuracy = makeAccuracyMaterial();
    std::printf ("\nAccuracy: 440 Hz sine with clicks at 2 s and 8 s, stretch %.2f.\n", stretch);
    std::printf ("%-28s %-6s %14s %12s\n", "engine", "pitch", "duration (ms)", "pitch (ct)");
    for (int semitones : { 0, 3 })
    {
        const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
        for (const auto& which : oursList)
        {
            std::vector<float> y;
            const bool ok = runOurs (accuracy, which, pitch, &y) >= 0.0;
            accuracyRow (which.name, semitones, y, ok);
        }
        std::vector<float> y;
        runRubberBand (accuracy, false, pitch, &y);
        accuracyRow ("Rubber Band R2 (faster)", semitones, y, true);
        y.clear();
        runRubberBand (accuracy, true, pitch, &y);
        accuracyRow ("Rubber Band R3 (finer)", semitones, y, true);
        y.clear();
        runSoundTouch (accuracy, static_cast<float> (semitones), &y);
        accuracyRow ("SoundTouch", semitones, y, true);
    }
    return 0;
}
