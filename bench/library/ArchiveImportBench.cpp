// How long a soundbank of 5,000 WAV members in 200 folders takes to import into a fresh
// library file, to open and list as an archive, and to list as a library tree afterwards.
//
// The archive is generated once per run: "Info.plist" and Loops/Folder000 ... Folder199, each
// holding 25 WAV members (0.05 s of a generated sine, about 4.4 kB each) whose names follow the
// sample-name grammar. Every import starts from a new library file brought to the current
// schema; creating it is not timed.

#include "library/archive/SonivoSoundbankProvider.h"
#include "library/archive/VXFileArchiveReader.h"
#include "library/items/SoundbankFolder.h"
#include "library/items/SoundbankSample.h"
#include "library/schema/LibrarySchema.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "tests/library/ArchiveWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int numFolders = 200;
constexpr int membersPerFolder = 25;
constexpr int numMembers = numFolders * membersPerFolder;

juce::MemoryBlock sineWav()
{
    const int numSamples = 2205;
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (0.0627 * i));

    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    writer.reset();
    return block;
}

struct Workspace
{
    Workspace()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sonivo-bench-" + juce::Uuid().toString());
        folder.createDirectory();
        archive = folder.getChildFile ("Bench Bank.sonivo");

        const char* abbreviations[] = { "bse", "drm", "pno", "syn", "mix", "bde", "str", "pad" };
        const char* keys[] = { "C", "a#", "F#", "d", "G" };
        const auto wav = sineWav();

        sonivo::test::ArchiveTree tree;
        tree.add ("Info.plist", juce::String ("<plist version=\"1.0\"><dict><key>title</key><string>Bench Bank</string>"
                                              "<key>serial</key><string>90070001</string></dict></plist>"));
        for (int f = 0; f < numFolders; ++f)
            for (int m = 0; m < membersPerFolder; ++m)
                tree.add (juce::String::formatted ("Loops/Folder%03d/%02d%s%03d_Take-%s_1.wav", f, m + 1, abbreviations[(f + m) % 8],
                                                   80 + (m * 7) % 90, keys[m % 5]),
                          wav);
        tree.writeTo (archive);
    }

    ~Workspace() { folder.deleteRecursively(); }

    /** A new library file with the current schema, made the default database. */
    juce::File freshDatabase()
    {
        const auto file = folder.getChildFile ("library-" + juce::String (++databases) + ".db");
        SQLiteDatabase::setDefaultPath (file.getFullPathName());
        LibrarySchema schema;
        schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); });
        return file;
    }

    juce::File folder;
    juce::File archive;
    int databases = 0;
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

// stderr carries the grammar's diagnostic lines; keep the report readable.
struct QuietStderr
{
    QuietStderr() : saved (dup (2)) { std::freopen ("/dev/null", "w", stderr); }
    ~QuietStderr()
    {
        std::fflush (stderr);
        dup2 (saved, 2);
        close (saved);
    }
    int saved;
};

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
