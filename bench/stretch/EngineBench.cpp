// Our engines alone, both generations, every mode (or those named on the command line, for
// example "bench_stretch_engines 1:0 1:1" for first-generation modes 0 and 1): 60 s of stereo
// 44.1 kHz material at stretch 1.25 with pitch 0 and +3 semitones in 512-frame blocks on one
// thread. Prints multiples of real time, the worst block against its deadline, and on a
// 440 Hz sine with two clicks the click-to-click duration error and the pitch error.
// With "callgrind" among the arguments each engine renders once per pitch, for
// valgrind --tool=callgrind --collect-atstart=no: the instructions of each render (its
// blocks only) are dumped under the engine's name and pitch, and nothing is printed.
// Not a test: nothing here asserts.

#include "bench/stretch/StretchBenchSupport.h"

#include <cstdlib>
#include <cstring>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define STRETCH_BENCH_CALLGRIND 1
#endif

using namespace stretchbench;

namespace
{
/** Renders m through one engine; returns the total and the worst block's CPU seconds. With
    a dump name, callgrind collects the blocks alone and dumps them under that name. */
template <typename Engine>
void timeBlocks (Engine* engine, const Material& m, float pitch, double& total, double& worst,
                 const char* dumpName = nullptr)
{
    std::vector<float> outL (blockSize), outR (blockSize);
    float* out[2] = { outL.data(), outR.data() };
    const int frames = static_cast<int> (m.left.size());
    int position = 0;
    total = worst = 0.0;
#if STRETCH_BENCH_CALLGRIND
    if (dumpName != nullptr)
    {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
    }
#endif
    for (;;)
    {
        const double start = threadSeconds();
        float p = pitch;
        engine->setFormantFactor (1.0f);
        engine->setPitchRefStretchFactor (&p, false, stretch);
        const int need = engine->getFramesNeeded (blockSize);
        if (need < 0 || position + need > frames)
            break;
        float* in[2] = { const_cast<float*> (m.left.data()) + position, const_cast<float*> (m.right.data()) + position };
        engine->process (in, need, out);
        position += need;
        const double used = threadSeconds() - start;
        total += used;
        worst = std::max (worst, used);
    }
#if STRETCH_BENCH_CALLGRIND
    if (dumpName != nullptr)
    {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT (dumpName);
    }
#endif
}

bool timeOurs (const Material& m, const Ours& which, float pitch, double& total, double& worst,
               const char* dumpName = nullptr)
{
    if (which.generation == 2)
    {
        CDurmixProV3If* engine = nullptr;
        if (CDurmixProV3If::CreateInstance (&engine, 1024, 2, which.mode, static_cast<float> (sampleRate), 0.1f) != 0)
            return false;
        timeBlocks (engine, m, pitch, total, worst, dumpName);
        CDurmixProV3If::DestroyInstance (engine);
        return true;
    }
    CDurmixProIf* engine = nullptr;
    if (CDurmixProIf::CreateInstance (&engine, 1024, 2, which.mode, static_cast<float> (sampleRate)) != 0)
        return false;
    timeBlocks (engine, m, pitch, total, worst, dumpName);
    CDurmixProIf::DestroyInstance (&engine);
    return true;
}

bool wantsCallgrind (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "callgrind") == 0)
            return true;
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    const Material m = makeMaterial();
    if (wantsCallgrind (argc, argv))
    {
        for (int semitones : { 0, 3 })
            for (const auto& which : oursList)
                if (selected (which, argc, argv))
                {
                    const std::string name = std::string (which.name) + " " + (semitones == 0 ? "+0" : "+3");
                    double total = 0.0, worst = 0.0;
                    timeOurs (m, which, static_cast<float> (std::pow (2.0, semitones / 12.0)), total, worst, name.c_str());
                }
        return 0;
    }
    const double deadline = blockSize / sampleRate;
    std::printf ("Stretch %.2f, %d-frame blocks (deadline %.0f us), %.0f s stereo at 44.1 kHz, best of 3.\n", stretch,
                 blockSize, deadline * 1e6, seconds);
    std::printf ("%-28s %-6s %12s %14s %12s\n", "engine", "pitch", "x realtime", "worst (us)", "% deadline");
    for (int semitones : { 0, 3 })
    {
        const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
        for (const auto& which : oursList)
        {
            if (! selected (which, argc, argv))
                continue;
            double total = 1e30, worst = 1e30;
            bool ok = true;
            for (int repeat = 0; repeat < 3 && ok; ++repeat)
            {
                double t = 0.0, w = 0.0;
                ok = timeOurs (m, which, pitch, t, w);
                total = std::min (total, t);
                worst = std::min (worst, w);
            }
            if (! ok)
                std::printf ("%-28s %+5d  %12s\n", which.name, semitones, "not built");
            else
                std::printf ("%-28s %+5d  %12.1f %14.0f %12.1f\n", which.name, semitones, seconds / total, worst * 1e6,
                             100.0 * worst / deadline);
        }
    }

    printAccuracyTable ([&] (const Ours& which) { return selected (which, argc, argv); });
    return 0;
}
