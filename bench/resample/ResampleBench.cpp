// Stereo blocks of 32 … 4096 frames through the windowed-sinc resampler (a = 3) at the
// system's rate changes and through the four-point resampler at pitch steps. The
// "x_realtime" counter is seconds of 44.1 kHz input processed per second of CPU.

#include "dsp/resample/CFastResample.h"
#include "dsp/resample/CResampleIf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void sinc (benchmark::State& state)
{
    const int frames = static_cast<int> (state.range (0));
    const float outRate = static_cast<float> (state.range (1));
    CResampleBase* r = nullptr;
    CResampleIf::CreateInstance (r, 3, frames, 2, 0, false);
    // Both channels share one array, hence 2 * frames. The output has room for four times the
    // input plus 64 values: 32 frames at 96000 Hz make about 70 frames or 140 values, and 320 fit.
    std::vector<float> in (static_cast<std::size_t> (2 * frames)), out (static_cast<std::size_t> (2 * frames * 4 + 64));
    for (int i = 0; i < 2 * frames; ++i)
        in[static_cast<std::size_t> (i)] = std::sin (0.01f * static_cast<float> (i));
    for (auto _ : state)
        benchmark::DoNotOptimize (r->process (in.data(), out.data(), 2, frames, 44100.0f, outRate));
    // The rate is multiplied by the iterations and divided by CPU time: 512 frames are 11.6 ms of
    // input, so 10 us per iteration gives about 1161.
    state.counters["x_realtime"] = benchmark::Counter (static_cast<double> (frames) / 44100.0,
                                                       benchmark::Counter::kIsIterationInvariantRate);
    CResampleIf::DestroyInstance (r);
}

void fourPoint (benchmark::State& state)
{
    const int frames = static_cast<int> (state.range (0));
    // Benchmark arguments are integers, so the step comes in percent: 150 becomes 1.5.
    const float step = static_cast<float> (state.range (1)) / 100.0f;
    CFastResample r (2, frames, 1);
    r.init();
    std::vector<float> l (static_cast<std::size_t> (frames)), rr (l.size());
    std::vector<float> ol (static_cast<std::size_t> (frames * 4 + 8)), orr (ol.size());
    // One pointer per channel here, unlike the single array in sinc.
    float* in[2] = { l.data(), rr.data() };
    float* out[2] = { ol.data(), orr.data() };
    for (auto _ : state)
        benchmark::DoNotOptimize (r.process (in, frames, out, step));
    state.counters["x_realtime"] = benchmark::Counter (static_cast<double> (frames) / 44100.0,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

// The order of the lists fixes the meaning of range(0) and range(1). The product gives 12 runs
// here and 9 below.
BENCHMARK (sinc)->ArgNames ({ "frames", "outRate" })->ArgsProduct ({ { 32, 512, 4096 }, { 22050, 44100, 48000, 96000 } });
BENCHMARK (fourPoint)->ArgNames ({ "frames", "step%" })->ArgsProduct ({ { 32, 512, 4096 }, { 50, 100, 150 } });

BENCHMARK_MAIN();
