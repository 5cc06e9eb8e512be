// How long a soundbank of 5,000 WAV members in 200 folders takes to import into a fresh
// library file, to open and list as an archive, and to list as a library tree afterwards.
//
// The archive is generated once per run: "Info.plist" and Loops/Folder000 ... Folder199, each
// holding 25 WAV members (0.05 s of a generated sine, about 4.4 kB each) whose names follow the
// sample-name grammar. Every import starts from a new library file brought to the current
// schema; creating it is not timed.

#include "bench/library/ImportWorkspace.h"
#include "library/archive/SonivoSoundbankProvider.h"
#include "library/archive/VXFileArchiveReader.h"
#include "library/items/SoundbankFolder.h"
#include "library/items/SoundbankSample.h"

#include <benchmark/benchmark.h>

namespace
{
using sonivo::bench::ImportWorkspace;
using sonivo::bench::QuietStderr;
constexpr int numMembers = ImportWorkspace::numMembers;

ImportWorkspace& workspace()
{
    return ImportWorkspace::get();
}

void BM_ImportArchive (benchmark::State& state)
{
    auto& w = workspace();
    std::atomic<double> progress { 0.0 };
    QuietStderr quiet;

    for (auto _ : state)
    {
        state.PauseTiming();
        w.freshDatabase();
        state.ResumeTiming();

        auto result = SonivoSoundbankProvider::loadFromArchive (w.archive, progress);

        state.PauseTiming();
        if (! result.wasSuccessful())
            state.SkipWithError (result.errorText.toRawUTF8());
        else
            result.soundbank->releaseRootFolder();
        state.ResumeTiming();
    }

    state.counters["samples/s"] = benchmark::Counter ((double) numMembers * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ImportArchive)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();

void BM_OpenAndListArchive (benchmark::State& state)
{
    auto& w = workspace();
    for (auto _ : state)
    {
        VXArchive::VXFileArchiveReader reader (w.archive);
        int wavMembers = 0;
        for (const auto& path : reader.entryPaths)
            wavMembers += path.endsWithIgnoreCase (".wav") ? 1 : 0;
        if (wavMembers != numMembers)
            state.SkipWithError ("wrong member count");
        benchmark::DoNotOptimize (wavMembers);
    }
    state.counters["members/s"] = benchmark::Counter ((double) (numMembers + 1) * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_OpenAndListArchive)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ListImportedTree (benchmark::State& state)
{
    auto& w = workspace();
    w.freshDatabase();
    std::atomic<double> progress { 0.0 };
    juce::int64 id = 0;
    {
        QuietStderr quiet;
        auto result = SonivoSoundbankProvider::loadFromArchive (w.archive, progress);
        if (! result.wasSuccessful())
        {
            state.SkipWithError (result.errorText.toRawUTF8());
            return;
        }
        id = result.soundbank->getId();
        result.soundbank->releaseRootFolder();
    }

    for (auto _ : state)
    {
        // A stored soundbank as the library builds it, then every level loaded.
        SonivoSoundbank::Ptr soundbank (new SonivoSoundbank (id, w.archive.getFullPathName(), "9007", "Bench Bank", "Techno"));
        juce::ReferenceCountedArray<SoundbankSample> samples;
        collectSamples (samples, soundbank->getRootFolder());
        if (samples.size() != numMembers)
            state.SkipWithError ("wrong sample count");
        soundbank->releaseRootFolder();
    }
    state.counters["samples/s"] = benchmark::Counter ((double) numMembers * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ListImportedTree)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
