// One stereo Intonix processor at 44.1 kHz fed 128-frame blocks, the way the player runs one
// per corrected loop. The "x_realtime" counter is seconds of audio processed per second of
// CPU, so it is also the number of processors one core keeps up with in real time.
//
// Material (10 s, looped): 0 a sung-like tone (40 harmonics, vibrato, slightly out of tune),
// 1 a three-note chord struck every half second with clicks, 2 silence.

#include "dsp/intonix/IntonixIf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double pi = 3.14159265358979323846;

std::vector<float> material (int kind, int frames)
{
    std::vector<float> x (static_cast<std::size_t> (frames), 0.0f);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;
        double v = 0.0;
        if (kind == 0)
        {
            const double f0 = 220.0 * std::pow (2.0, (0.3 + 0.5 * std::sin (2 * pi * 5.5 * t)) / 12.0);
            phase += 2 * pi * f0 / sampleRate;
            for (int h = 1; h <= 40 && h * f0 < 20000.0; ++h)
                v += 0.3 / h * std::sin (h * phase);
        }
        else if (kind == 1)
        {
            const double local = std::fmod (t, 0.5);
            for (double f : { 261.63, 329.63, 392.0 })
                v += 0.2 * std::exp (-6.0 * local) * std::sin (2 * pi * f * t);
            if (local < 0.002)
                v += 0.6 * (1.0 - local / 0.002);
        }
        x[static_cast<std::size_t> (i)] = static_cast<float> (v);
    }
    return x;
}

void stereoProcessor (benchmark::State& state)
{
    const int block = 128;
    const int frames = 10 * 44100 / block * block;
    const auto left = material (static_cast<int> (state.range (0)), frames);
    auto right = left;
    for (auto& v : right)
        v *= 0.7f; // not identical channels: the side signal is resynthesised too

    IntonixIf* p = nullptr;
    if (IntonixIf::CreateInstance (p, block, 2, 44100.0f) != 0)
    {
        state.SkipWithError ("creation failed");
        return;
    }
    p->setBlockSize (block);
    p->setPitchCorrectFactor (1.0f);
    p->setSensitivity (0.25f);
    std::vector<float> ol (block), orr (block);
    float* out[2] = { ol.data(), orr.data() };
    int position = 0;
    for (auto _ : state)
    {
        float* in[2] = { const_cast<float*> (left.data()) + position, right.data() + position };
        benchmark::DoNotOptimize (p->process (in, block, out));
        position = (position + block) % frames;
    }
    state.counters["x_realtime"] = benchmark::Counter (block / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    IntonixIf::DestroyInstance (p);
}
} // namespace

BENCHMARK (stereoProcessor)->ArgName ("material")->DenseRange (0, 2)->MinTime (3.0);

BENCHMARK_MAIN();
