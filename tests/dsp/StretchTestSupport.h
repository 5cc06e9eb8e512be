#pragma once

#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch1/CDurmixProIf.h"
#include "tests/dsp/DspTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace sonivo::test::dsp
{
constexpr double stretchPi = 3.14159265358979323846;

/** Test material at 44.1 kHz: silence, a 440 Hz sine (amplitude 0.5) from `toneStart` to
    `toneEnd` seconds, and on top of it from `busyStart` to `busyEnd` a three-note chord that
    is struck again every half second (sharp attacks, exponential decay) plus clicks. */
struct StretchMaterial
{
    double seconds = 10.0, toneStart = 0.5, toneEnd = 9.5, busyStart = 6.0, busyEnd = 9.0;

    std::vector<float> make (double sampleRate = 44100.0) const
    {
        const int n = static_cast<int> (seconds * sampleRate);
        std::vector<float> x (static_cast<std::size_t> (n), 0.0f);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / sampleRate;
            double v = 0.0;
            if (t >= toneStart && t < toneEnd)
                v += 0.5 * std::sin (2.0 * stretchPi * 440.0 * (t - toneStart));
            if (t >= busyStart && t < busyEnd)
            {
                const double local = std::fmod (t - busyStart, 0.5);
                const double decay = std::exp (-6.0 * local);
                for (double f : { 261.63, 329.63, 392.0 })
                    v += 0.12 * decay * std::sin (2.0 * stretchPi * f * t);
                if (local < 0.002)
                    v += 0.6 * (1.0 - local / 0.002);
            }
            x[static_cast<std::size_t> (i)] = static_cast<float> (v);
        }
        return x;
    }
};

/** One engine run over a whole signal the way the player drives it: per block the factors,
    getFramesNeeded and process, then flushBuffer until it reports the end. */
struct StretchRun
{
    std::vector<float> left, right;
    std::vector<int> consumedAfterBlock; // input frames handed to process, per block
    float stretchUsed = 0.0f;
    float pitchUsed = 0.0f;
    int status = -1;
    std::size_t allocations = 0;
    bool refused = false;
};

/** How a render hands the factors to the engine every block: stretch by reference (the
    engine writes back the stretch it uses) or pitch by reference, as the player's stretch
    source does. */
enum class FactorReference
{
    stretch,
    pitch
};

/** Drives one created engine (either generation: both have the same block operations) over
    the whole signal; the caller creates and destroys it. The factors go to the engine before
    every block, or with `factorsOnce` only before the first, after a formant factor of 1, as
    the player's stretch source sends them while they do not change. */
template <typename Engine>
inline void renderWithEngine (Engine* engine, StretchRun& run, const std::vector<float>& inL,
                              const std::vector<float>& inR, float stretch, float pitch, int blockSize,
                              FactorReference reference = FactorReference::stretch,
                              bool factorsOnce = false)
{
    const std::size_t capacity = static_cast<std::size_t> (inL.size() * stretch * 1.05) + 200000;
    run.left.reserve (capacity);
    run.consumedAfterBlock.reserve (capacity / static_cast<std::size_t> (blockSize) + 16);
    run.right.reserve (capacity);
    std::vector<float> outL (static_cast<std::size_t> (blockSize)), outR (outL.size());
    float* out[2] = { outL.data(), outR.data() };
    const int total = static_cast<int> (inL.size());
    RealtimeAllocationCounter counter;
    int position = 0;
    if (factorsOnce)
        engine->setFormantFactor (1.0f);
    for (bool first = true;; first = false)
    {
        float s = stretch, p = pitch;
        if (first || ! factorsOnce)
        {
            const int set = reference == FactorReference::stretch
                                ? engine->setStretchRefPitchFactor (&s, false, p)
                                : engine->setPitchRefStretchFactor (&p, false, s);
            if (set != 0)
                run.refused = true;
            run.stretchUsed = s;
            run.pitchUsed = p;
        }
        const int need = engine->getFramesNeeded (blockSize);
        if (need < 0 || position + need > total)
            break;
        if (run.left.size() + static_cast<std::size_t> (blockSize) > capacity)
            break; // an engine that stops consuming input would otherwise never end
        float* in[2] = { const_cast<float*> (inL.data()) + position, const_cast<float*> (inR.data()) + position };
        if (engine->process (in, need, out) != 0)
        {
            run.refused = true;
            break;
        }
        position += need;
        run.consumedAfterBlock.push_back (position);
        run.left.insert (run.left.end(), outL.begin(), outL.end());
        run.right.insert (run.right.end(), outR.begin(), outR.end());
    }
    for (int guard = 0; guard < 100000; ++guard)
    {
        const int got = engine->flushBuffer (out);
        if (got <= 0)
            break;
        run.left.insert (run.left.end(), outL.begin(), outL.begin() + got);
        run.right.insert (run.right.end(), outR.begin(), outR.begin() + got);
    }
    run.allocations = counter.count();
}

inline StretchRun renderStretch (int mode, const std::vector<float>& inL, const std::vector<float>& inR, float stretch,
                                 float pitch, int blockSize = 512, FactorReference reference = FactorReference::stretch)
{
    StretchRun run;
    CDurmixProV3If* engine = nullptr;
    run.status = CDurmixProV3If::CreateInstance (&engine, 1024, 2, mode, 44100.0f, 0.1f);
    if (run.status != 0)
        return run;
    renderWithEngine (engine, run, inL, inR, stretch, pitch, blockSize, reference);
    CDurmixProV3If::DestroyInstance (engine);
    return run;
}

/** Names the test of an engine-mode parameter (one with `generation` and `mode`)
    "generation2_mode0": the name generator of a parameterised suite over engine modes. */
struct EngineModeName
{
    template <typename ParamInfo>
    std::string operator() (const ParamInfo& info) const
    {
        return "generation" + std::to_string (info.param.generation) + "_mode" + std::to_string (info.param.mode);
    }
};

/** An engine of either generation, by mode, with the block operations the player uses: the
    factors with the pitch by reference, the input need, process and reset. */
struct AnyGenerationEngine
{
    CDurmixProIf* first = nullptr;
    CDurmixProV3If* second = nullptr;

    AnyGenerationEngine (int generation, int mode, int maxBlock, int channels, double sampleRate = 44100.0)
    {
        if (generation == 1)
            CDurmixProIf::CreateInstance (&first, maxBlock, channels, mode, static_cast<float> (sampleRate));
        else
            CDurmixProV3If::CreateInstance (&second, maxBlock, channels, mode, static_cast<float> (sampleRate), 0.1f);
    }
    ~AnyGenerationEngine()
    {
        if (first != nullptr)
            CDurmixProIf::DestroyInstance (&first);
        if (second != nullptr)
            CDurmixProV3If::DestroyInstance (second);
    }
    AnyGenerationEngine (const AnyGenerationEngine&) = delete;
    AnyGenerationEngine& operator= (const AnyGenerationEngine&) = delete;

    bool valid() const { return first != nullptr || second != nullptr; }
    void reset() { first != nullptr ? first->reset() : second->reset(); }
    int setFactors (float* pitch, float stretch)
    {
        return first != nullptr ? first->setPitchRefStretchFactor (pitch, false, stretch)
                                : second->setPitchRefStretchFactor (pitch, false, stretch);
    }
    int framesNeeded (int n) { return first != nullptr ? first->getFramesNeeded (n) : second->getFramesNeeded (n); }
    int process (float** in, int n, float** out)
    {
        return first != nullptr ? first->process (in, n, out) : second->process (in, n, out);
    }
};

/** Frequency of the signal over [from, to) frames from its rising zero crossings, each
    located by linear interpolation. */
inline double measureFrequency (const std::vector<float>& x, int from, int to, double sampleRate = 44100.0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = std::max (1, from); i < std::min (to, static_cast<int> (x.size())); ++i)
    {
        const float a = x[static_cast<std::size_t> (i - 1)];
        const float b = x[static_cast<std::size_t> (i)];
        if (a < 0.0f && b >= 0.0f)
        {
            const double t = (i - 1) + a / static_cast<double> (a - b);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * sampleRate / (last - first);
}

/** Frequency of a steady tone over [from, to) frames near `guess` Hz (within a few per cent),
    for pitch errors of a fraction of a cent: the signal is demodulated at the guess in
    Hann-weighted blocks (10 ms, or 4 periods of a low tone, so that the tone's mirror image
    at minus its frequency stays out), the phase of the blocks unwrapped, and a line fitted
    to it; its slope is how far the tone lies from the guess. */
inline double toneFrequency (const std::vector<float>& x, int from, int to, double guess,
                             double sampleRate = 44100.0)
{
    const int block = static_cast<int> (std::max (sampleRate / 100.0, 4.0 * sampleRate / guess));
    const double w = 2.0 * stretchPi * guess / sampleRate;
    to = std::min (to, static_cast<int> (x.size()));
    double previous = 0.0, unwrapped = 0.0;
    double sumT = 0.0, sumP = 0.0, sumTT = 0.0, sumTP = 0.0;
    int blocks = 0;
    for (int start = std::max (0, from); start + block <= to; start += block, ++blocks)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < block; ++i)
        {
            const int n = start + i;
            const double hann = 0.5 - 0.5 * std::cos (2.0 * stretchPi * (i + 0.5) / block);
            const double weighted = x[static_cast<std::size_t> (n)] * hann;
            re += weighted * std::cos (w * n);
            im -= weighted * std::sin (w * n);
        }
        const double phase = std::atan2 (im, re);
        const double turn = std::remainder (phase - previous, 2.0 * stretchPi);
        unwrapped = blocks == 0 ? phase : unwrapped + turn;
        previous = phase;
        const double t = start + (block - 1) / 2.0;
        sumT += t;
        sumP += unwrapped;
        sumTT += t * t;
        sumTP += t * unwrapped;
    }
    if (blocks < 3)
        return 0.0;
    const double slope = (blocks * sumTP - sumT * sumP) / (blocks * sumTT - sumT * sumT);
    return guess + slope * sampleRate / (2.0 * stretchPi);
}

/** Amplitude envelope: sqrt(2 · mean square) over a centred window. */
inline std::vector<float> envelope (const std::vector<float>& x, int window)
{
    std::vector<double> prefix (x.size() + 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        prefix[i + 1] = prefix[i] + static_cast<double> (x[i]) * x[i];
    std::vector<float> e (x.size());
    const int n = static_cast<int> (x.size());
    for (int i = 0; i < n; ++i)
    {
        const int a = std::max (0, i - window / 2);
        const int b = std::min (n, i + window / 2);
        e[static_cast<std::size_t> (i)] = static_cast<float> (std::sqrt (2.0 * (prefix[static_cast<std::size_t> (b)] - prefix[static_cast<std::size_t> (a)]) / std::max (1, b - a)));
    }
    return e;
}

inline double centsBetween (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}
} // namespace sonivo::test::dsp
