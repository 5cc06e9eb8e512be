// How long the browser's facet queries take on the benchmarks' library of 100,000 samples
// (GeneratedLibrary: soundbanks of about 500 samples in folders of realistic sizes, tags and
// ratings as users set them): every level a click can open, for the typical filter chains
// (each facet alone, instrument then tempo, a search text, favourites, keys with tags switched
// on). Building the library is not timed.
//
// Each timed iteration is one click: the levels above are built untimed, then one level's
// query runs on a fresh item, on a connection of its own as in the product.

#include "bench/library/AllFilters.h"
#include "bench/library/GeneratedLibrary.h"
#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/filters/LibraryFilterFolder.h"
#include "library/schema/LibrarySchema.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{
using sonivo::bench::Filters;
struct Library
{
    Library()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sonivo-filter-bench-" + juce::Uuid().toString())),
          // SONIVO_FILTER_BENCH_DB names a library file to keep (and reuse when it exists), for
          // looking at the query plans afterwards.
          generated (juce::SystemStats::getEnvironmentVariable ("SONIVO_FILTER_BENCH_DB", {}).isNotEmpty()
                         ? juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVO_FILTER_BENCH_DB", {}))
                         : folder.getChildFile ("library.db")),
          failure (generated.failure)
    {
    }

    ~Library() { folder.deleteRecursively(); }

    juce::File folder;
    sonivo::bench::GeneratedLibrary generated;
    juce::String failure;
};

Library& library()
{
    static Library l;
    return l;
}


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
