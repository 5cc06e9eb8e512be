// How long the browser's facet queries take on a library of 100,000 samples in 200
// soundbanks: every level a click can open, for the typical filter chains (each facet alone,
// instrument then tempo, a search text, favourites, keys with tags switched on).
//
// The library is generated once per run: 200 archives of 500 WAV members each (a few frames
// of generated audio; the queries never read audio) whose names follow the sample-name
// grammar, spread over the instrument vocabulary, tempos 60 to 179 with one in ten a one-shot,
// 24 keys and five serial prefixes with their genres, in 25 folders per soundbank. Every
// archive is imported into one library file; a fifth of the samples then get one or two of
// 40 tags and one in twelve a rating, as users would set them. Building it is not timed.
//
// Each timed iteration is one click: the levels above are built untimed, then one level's
// query runs on a fresh item, on a connection of its own as in the product.

#include "library/archive/SonivoSoundbankProvider.h"
#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/filters/LibraryFilterFolder.h"
#include "library/schema/LibrarySchema.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/ArchiveWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <functional>

namespace
{
constexpr int numBanks = 200;
constexpr int foldersPerBank = 25;
constexpr int samplesPerFolder = 20;

juce::MemoryBlock tinyWav()
{
    juce::AudioBuffer<float> buffer (1, 16);
    buffer.clear();
    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, 16);
    writer.reset();
    return block;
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

void execute (const juce::String& sql)
{
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, sql);
        statement.execute();
    }
    transaction.end();
}

juce::StringArray instrumentAbbreviations()
{
    juce::StringArray abbreviations;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "SELECT abbr FROM Instrument WHERE length(abbr)=3 AND abbr GLOB '[a-z][a-z][a-z]' ORDER BY id");
        statement.next();
        while (statement.getResult().moveNext())
            abbreviations.add (statement.getResult().getText (0));
    }
    transaction.end();
    return abbreviations;
}

struct Library
{
    Library()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sonivo-filter-bench-" + juce::Uuid().toString());
        folder.createDirectory();

        // SONIVO_FILTER_BENCH_DB names a library file to keep (and reuse when it exists), for
        // looking at the query plans afterwards.
        const auto kept = juce::SystemStats::getEnvironmentVariable ("SONIVO_FILTER_BENCH_DB", {});
        const auto file = kept.isNotEmpty() ? juce::File (kept) : folder.getChildFile ("library.db");
        const bool reuse = file.existsAsFile();
        SQLiteDatabase::setDefaultPath (file.getFullPathName());
        LibrarySchema schema;
        schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); });
        if (reuse)
            return;

        const auto abbreviations = instrumentAbbreviations();
        const char* keys[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
                               "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b" };
        const char* prefixes[] = { "9001", "9002", "9004", "9007", "9012" };
        const char* styles[] = { "Groove", "Break", "Verse", "Chorus", "Fill", "Intro", "Hook", "Layer" };
        const auto wav = tinyWav();

        QuietStderr quiet;
        std::atomic<double> progress { 0.0 };
        juce::Random random (2026);
        for (int b = 0; b < numBanks; ++b)
        {
            sonivo::test::ArchiveTree tree;
            tree.add ("Info.plist", juce::String::formatted ("<plist version=\"1.0\"><dict><key>title</key><string>Bench Bank %03d</string>"
                                                             "<key>serial</key><string>%s%04d</string></dict></plist>",
                                                             b, prefixes[b % 5], b));
            for (int f = 0; f < foldersPerBank; ++f)
            {
                const auto folderPath = f < 20 ? juce::String::formatted ("Loops/%s %02d/Part %d", styles[f % 8], f, f % 3)
                                               : juce::String::formatted ("One Shots/Set %02d", f);
                for (int s = 0; s < samplesPerFolder; ++s)
                {
                    const auto& abbr = abbreviations[random.nextInt (abbreviations.size())];
                    const bool oneShot = f >= 20 || random.nextInt (10) == 0;
                    const int bpm = oneShot ? 0 : 60 + random.nextInt (120);
                    tree.add (juce::String::formatted ("%s/%02d%s%03d_%s_%s_%d.wav", folderPath.toRawUTF8(), s + 1, abbr.toRawUTF8(), bpm,
                                                       styles[random.nextInt (8)], keys[random.nextInt (24)], 1 + random.nextInt (4)),
                              wav);
                }
            }
            const auto archive = folder.getChildFile ("bank" + juce::String (b) + ".sonivo");
            tree.writeTo (archive);
            auto result = SonivoSoundbankProvider::loadFromArchive (archive, progress);
            if (result.wasSuccessful())
                result.soundbank->releaseRootFolder();
            else
                failure = result.errorText;
        }

        // Tags and ratings as users set them: deterministic spreads over the sample ids.
        execute ("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39)"
                 " INSERT INTO SampleTag (sampleId, tag) SELECT s.id, 'tag ' || ((s.id * 7 + n.i) % 40) FROM Sample s, n"
                 " WHERE s.id % 5 = 0 AND n.i < 1 + (s.id % 2)");
        execute ("UPDATE Sample SET rating = 1 + (id % 5) WHERE id % 12 = 0");
        execute ("INSERT INTO SampleTag (sampleId, tag) SELECT id, 'kick''s choice' FROM Sample WHERE id % 97 = 0");
    }

    ~Library() { folder.deleteRecursively(); }

    juce::File folder;
    juce::String failure;
};

Library& library()
{
    static Library l;
    return l;
}

/** One owner of every filter, as the library holds them. */
struct Filters
{
    LibraryFilterBpm bpm;
    LibraryFilterKey key;
    LibraryFilterSoundbank soundbank;
    LibraryFilterParentFolder parentFolder;
    LibraryFilterInstrFamily family;
    LibraryFilterInstrName instrument;
    LibraryFilterGenre genre;
    LibraryFilterFolder folder;
    LibraryFilterFavorites favorites;
    LibraryFilterTags tags;
    LibraryFilterSampleType sampleType;
    LibraryFilterSearch search;
};

using ChainMaker = std::function<juce::Array<LibraryFilter*> (Filters&)>;

/** Times the level reached by opening depth items below the top (always the first item of
    each level; the top level itself when depth is 0). */
void timeLevel (benchmark::State& state, const ChainMaker& makeChain, int depth)
{
    if (library().failure.isNotEmpty())
    {
        state.SkipWithError (library().failure.toRawUTF8());
        return;
    }

    Filters filters;
    const auto chain = makeChain (filters);
    size_t rows = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        SonivoLibraryItem::Array top;
        FilterQuery query;
        SonivoLibraryItem::Ptr item;
        if (depth > 0)
        {
            LibraryFilter::linkChain (chain)->collectFacets (top, nullptr, query);
            item = top.getFirst();
            for (int level = 1; level < depth && item != nullptr; ++level)
                item = item->getChildren().getFirst();
            if (item == nullptr)
            {
                state.SkipWithError ("a level above is empty");
                break;
            }
        }
        state.ResumeTiming();

        if (depth == 0)
        {
            LibraryFilter::linkChain (chain)->collectFacets (top, nullptr, query);
            rows = (size_t) top.size();
        }
        else
        {
            rows = (size_t) item->getChildren().size();
        }
    }
    state.counters["rows"] = (double) rows;
}

struct Case
{
    const char* name;
    ChainMaker chain;
    int depth;
};

const Case cases[] = {
    { "BPM/top", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.bpm }; }, 0 },
    { "BPM/samples", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.bpm }; }, 1 },
    { "Key/top", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.key }; }, 0 },
    { "Soundbanks/top", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.soundbank }; }, 0 },
    { "Soundbanks/samples", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.soundbank }; }, 1 },
    { "ParentFolders/top", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.parentFolder }; }, 0 },
    { "Genres/top", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.genre }; }, 0 },
    { "Genres/samples", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.genre }; }, 1 },
    { "Tags/top", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.tags }; }, 0 },
    { "Tags/samples", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.tags }; }, 1 },
    { "Instrument+BPM/families", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.family, &f.instrument, &f.bpm }; }, 0 },
    { "Instrument+BPM/names", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.family, &f.instrument, &f.bpm }; }, 1 },
    { "Instrument+BPM/groups", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.family, &f.instrument, &f.bpm }; }, 2 },
    { "Instrument+BPM/samples", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.family, &f.instrument, &f.bpm }; }, 3 },
    { "Search+ParentFolders/top", [] (Filters& f) { f.search.text = "groove"; return juce::Array<LibraryFilter*> { &f.search, &f.parentFolder }; }, 0 },
    { "Search+ParentFolders/samples", [] (Filters& f) { f.search.text = "groove"; return juce::Array<LibraryFilter*> { &f.search, &f.parentFolder }; }, 1 },
    { "SearchRare+ParentFolders/top", [] (Filters& f) { f.search.text = "kick's"; return juce::Array<LibraryFilter*> { &f.search, &f.parentFolder }; }, 0 },
    { "Favorites+Folder/top", [] (Filters& f) { f.favorites.minimumRating = 3; return juce::Array<LibraryFilter*> { &f.favorites, &f.folder }; }, 0 },
    { "Favorites+Folder/level1", [] (Filters& f) { f.favorites.minimumRating = 3; return juce::Array<LibraryFilter*> { &f.favorites, &f.folder }; }, 1 },
    { "Favorites+Folder/level2", [] (Filters& f) { f.favorites.minimumRating = 3; return juce::Array<LibraryFilter*> { &f.favorites, &f.folder }; }, 2 },
    { "Favorites+Folder/level3", [] (Filters& f) { f.favorites.minimumRating = 3; return juce::Array<LibraryFilter*> { &f.favorites, &f.folder }; }, 3 },
    { "Favorites+Folder/level4", [] (Filters& f) { f.favorites.minimumRating = 3; return juce::Array<LibraryFilter*> { &f.favorites, &f.folder }; }, 4 },
    { "Loops+Key/top", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.sampleType, &f.key }; }, 0 },
    { "Key+Tags/top", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.key, &f.tags }; }, 0 },
    { "Key+Tags/tags", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.key, &f.tags }; }, 1 },
    { "Key+Tags/samples", [] (Filters& f) { return juce::Array<LibraryFilter*> { &f.key, &f.tags }; }, 2 },
};

int registerCases()
{
    for (const auto& c : cases)
        benchmark::RegisterBenchmark (c.name, [&c] (benchmark::State& state) { timeLevel (state, c.chain, c.depth); })
            ->Unit (benchmark::kMillisecond)
            ->UseRealTime();
    return 0;
}

const int registered = registerCases();
} // namespace

BENCHMARK_MAIN();
