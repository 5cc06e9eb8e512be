// Real FFT, forward then inverse, N = 256 … 8192: our generic (interleaved) and accelerated
// (split) back ends against FFTW's r2c/c2r plans in the same run. Prints our time over
// FFTW's per size after the usual benchmark table. On a shared machine run it with
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true: the ratios then
// use the median CPU time of each benchmark.

#include "dsp/basics/CtvnfFFTAltiVec.h"
#include "dsp/basics/CtvnfFFTGen.h"
#include "dsp/basics/tvnfFFTKernels.h"
#include "dsp/basics/tvnfRoutines.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
enum Kind
{
    generic,
    accelerated,
    fftw
};
const char* kindNames[] = { "generic", "accelerated", "fftw" };

std::vector<float> signal (int n)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (static_cast<std::size_t> (n));
    for (auto& x : v)
        x = dist (rng);
    return v;
}

void ours (benchmark::State& state, Kind kind, int n)
{
    CtvnfFFT_If* fft = nullptr;
    if (kind == generic)
        tvnfFFTCreateGeneric (&fft, n, 1, 0);
    else
        tvnfFFTCreateAccelerated (&fft, n, 1, 0);
    const auto x = signal (n);
    std::vector<float> spectrum (static_cast<std::size_t> (n)), back (static_cast<std::size_t> (n));
    for (auto _ : state)
    {
        fft->forward (spectrum.data(), x.data());
        fft->inverse (back.data(), spectrum.data());
        benchmark::DoNotOptimize (back.data());
        benchmark::ClobberMemory();
    }
    if (kind == generic)
        tvnfFFTDestroyGeneric (&fft);
    else
        tvnfFFTDestroyAccelerated (&fft);
}

void reference (benchmark::State& state, int n)
{
    float* in = fftwf_alloc_real (static_cast<std::size_t> (n));
    float* back = fftwf_alloc_real (static_cast<std::size_t> (n));
    fftwf_complex* spectrum = fftwf_alloc_complex (static_cast<std::size_t> (n / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d (n, in, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d (n, spectrum, back, FFTW_MEASURE);
    const auto x = signal (n);
    std::copy (x.begin(), x.end(), in);
    for (auto _ : state)
    {
        fftwf_execute (forward);
        fftwf_execute (inverse);
        benchmark::DoNotOptimize (back);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (in);
    fftwf_free (back);
    fftwf_free (spectrum);
}

/** Collects the CPU time of every benchmark so the ratios can be printed at the end. With
    --benchmark_repetitions the median of the repetitions is kept: the machine may be shared,
    and CPU time with a median is what stays comparable between two runs in one process. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                    medians[name] = run.GetAdjustedCPUTime();
            }
            else
                times[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns (runs);
    }

    double timeOf (const std::string& name) const
    {
        const auto median = medians.find (name);
        if (median != medians.end())
            return median->second;
        const auto single = times.find (name);
        return single != times.end() ? single->second : 0.0;
    }

private:
    std::map<std::string, double> medians;
};

std::string nameOf (Kind kind, int n)
{
    return std::string ("fft/") + kindNames[kind] + "/" + std::to_string (n);
}
} // namespace

int main (int argc, char** argv)
{
    tvnfInit (-1);
    std::vector<int> sizes;
    for (int n = 256; n <= 8192; n *= 2)
        sizes.push_back (n);

    for (int n : sizes)
    {
        benchmark::RegisterBenchmark (nameOf (generic, n).c_str(), ours, generic, n);
        benchmark::RegisterBenchmark (nameOf (accelerated, n).c_str(), ours, accelerated, n);
        benchmark::RegisterBenchmark (nameOf (fftw, n).c_str(), reference, n);
    }

    // Repeated, interleaved runs by default: on a shared machine one run's ratio is noise.
    // Flags given on the command line come later and win.
    std::vector<char*> args (argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=7";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert (args.begin() + 1, { repetitions.data(), interleave.data() });
    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nReal FFT forward + inverse (%s kernels), our CPU time / FFTW's (FFTW_MEASURE, float), ns:\n",
                 tvnf::fft::isaName (tvnf::fft::detectIsa()));
    std::printf ("%6s  %14s  %14s  %12s  %9s  %9s\n", "N", "generic", "accelerated", "fftw", "gen/fftw",
                 "acc/fftw");
    for (int n : sizes)
    {
        const double g = reporter.timeOf (nameOf (generic, n));
        const double a = reporter.timeOf (nameOf (accelerated, n));
        const double f = reporter.timeOf (nameOf (fftw, n));
        if (f <= 0.0)
            continue;
        std::printf ("%6d  %14.1f  %14.1f  %12.1f  %9.2f  %9.2f\n", n, g, a, f, g / f, a / f);
    }
    benchmark::Shutdown();
    return 0;
}
