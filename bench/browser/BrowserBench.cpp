// How long each click of the browser takes on a library of 100,000 samples in 200 soundbanks
// (bench/library's generated library): every level a click opens in the unfiltered tree, per
// facet and in the typical filter chains.
//
// For each level: the query run to its last row beside the query as it landed, in the same
// run (for sample lists the first query, which selected DISTINCT whole rows sorted by folder
// URL; each on a connection opened for it, as every query then had), the items built
// as the product builds them, and the click to a laid-out column (list model, list box, the
// rows' widest text measured). Then a resize with a 1,000-row and a 20,000-row column open,
// which must not grow with the rows. Medians of several runs, each on fresh items.

#include "bench/library/AllFilters.h"
#include "bench/library/GeneratedLibrary.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/filters/LibraryFilterFolder.h"
#include "library/items/FilteringLibraryItem.h"
#include "library/items/SonivoLibraryRootItem.h"
#include "library/items/SoundbankFolder.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteConnectionPool.h"
#include "library/sqlite/SQLiteStatement.h"
#include "controllable/lib/BasicControllable.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "library/schema/SampleSearchIndex.h"
#include "library/schema/SampleSearchRevision.h"
#include "tests/library/LandedFilters.h"
#include "tests/library/LandedSampleList.h"
#include "ui/browser/BrowserFolderContainer.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
using sonivo::bench::Filters;
/** The calling thread's CPU time: the bench runs beside other work on a shared core, where
    the wall clock would count the time the neighbours hold the core. */
double nowMs ()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

double median (std::vector<double> values)
{
    std::sort (values.begin (), values.end ());
    return values.empty () ? 0.0 : values[values.size () / 2];
}

/** Steps a query to its last row; returns the row count. */
int stepToLastRow (const FilterQuery& query, const std::function<void (SQLiteResult&)>& perRow = {})
{
    int rows = 0;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, query.build ());
        query.bindTo (statement);
        statement.next ();
        while (statement.getResult ().moveNext ())
        {
            if (perRow)
                perRow (statement.getResult ());
            ++rows;
        }
    }
    transaction.end ();
    return rows;
}

/** The queries the product runs for a sample list with the item's plan, to their last rows. */
int stepSampleList (const FilterQuery& levelQuery, const SampleListPlan& plan)
{
    if (! joinsInstruments (levelQuery))
    {
        FilterQuery instruments;
        instruments.columns = "abbr, family, name, shortName";
        instruments.setFrom ("Instrument", "i");
        instruments.where = "abbr IS NOT NULL";
        stepToLastRow (instruments);
    }
    juce::StringArray folders;
    std::unordered_set<juce::int64> seen;
    const int rows = stepToLastRow (makeSampleListQuery (levelQuery, plan.scanSamples),
                                    [&] (SQLiteResult& row)
                                    {
                                        if (seen.insert (row.getInt64 (12)).second)
                                            folders.add (row.getText (12));
                                    });
    FilterQuery order;
    order.columns = "id";
    order.setFrom ("SoundbankFolder", "sf");
    if (folders.size () < plan.wholeFolderOrderFrom)
        order.where = "id IN (" + folders.joinIntoString (",") + ")";
    order.orderBy = "url";
    stepToLastRow (order);
    return rows;
}

/** What a column needs of the player: the library and a root controllable for the flags. */
struct BenchHost : public BrowserHost
{
    explicit BenchHost (SonivoSampleLibrary& l) : library (l) {}
    tvnControllableAPI::Controllable& getControllable () override { return *root; }
    void addViewParameter (tvnControllableAPI::ParameterDef* parameter, bool transient) override
    {
        root->addParameter (parameter, transient);
    }
    SonivoSampleLibrary* getLibrary () override { return &library; }
    void updateScreenLayout (int, bool) override {}
    bool isScreenShown (int) override { return true; }
    int runPopupMenu (const juce::PopupMenu&) override { return 0; }
    int runModalDialog (tarvon::DialogBase&) override { return 0; }
    bool getPrelistenPosition (juce::int64&, juce::int64&) override { return false; }

    SonivoSampleLibrary& library;
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root{
        new tvnControllableLib::BasicControllable ()};
};


/** A click: a fresh item whose children the click lists (its parent, already listed, is kept
    alive beside it), or, for a chain's top level, null item and the level built by the head. */
struct Click
{
    /** A chain's top level under a root of its own, as the library's root holds it. */
    struct TopLevel
    {
        SonivoLibraryItem::Array items;
        juce::ReferenceCountedObjectPtr<SonivoLibraryRootItem> root{
            new SonivoLibraryRootItem (&items)};
    };

    std::shared_ptr<TopLevel> top;
    SonivoLibraryItem::Ptr parent;
    SonivoLibraryItem::Ptr item;
};

struct Level
{
    Level (const juce::String& levelName, std::function<Click ()> makeClick)
        : name (levelName), fresh (std::move (makeClick))
    {
    }
    Level (const juce::String& levelName, std::nullptr_t, std::function<int ()> buildTop,
           std::function<int ()> buildLandedTop = {})
        : name (levelName), topLevel (std::move (buildTop)), landedTopLevel (std::move (buildLandedTop))
    {
    }

    juce::String name;
    std::function<Click ()> fresh;
    std::function<int ()> topLevel; ///< for a chain's top level: builds and returns its row count
    std::function<int ()> landedTopLevel; ///< the same with the filters as they landed, if changed
};

/** The first child of every level down to depth below the chain's top (depth 0: the top). */
Click chainClick (Filters& filters,
                  const std::function<juce::Array<LibraryFilter*> (Filters&)>& makeChain, int depth,
                  int pick = 0)
{
    Click click;
    click.top = std::make_shared<Click::TopLevel> ();
    FilterQuery query;
    LibraryFilter::linkChain (makeChain (filters))
        ->collectFacets (click.top->items, nullptr, query);
    for (auto* item : click.top->items)
        item->setParent (click.top->root.get ());
    click.parent = click.top->root.get ();
    click.item = click.top->items[pick];
    for (int level = 1; level < depth && click.item != nullptr; ++level)
    {
        click.parent = click.item;
        click.item = click.item->getChildren ().getFirst ();
    }
    return click;
}

void printRow (const juce::String& name, int rows, double landed, double cold, double now,
               double items, double column)
{
    const auto cell = [] (double ms)
    {
        return ms < 0 ? juce::String ("-").paddedLeft (' ', 9)
                      : juce::String (ms, 2).paddedLeft (' ', 9);
    };
    std::cout << name.paddedRight (' ', 34) << juce::String (rows).paddedLeft (' ', 7)
              << cell (landed) << cell (cold) << cell (now)
              << (landed > 0 && now > 0 ? juce::String (landed / now, 1).paddedLeft (' ', 7) + "x"
                                        : juce::String ("       -"))
              << cell (items) << cell (column)
              << (now >= 0 && now < 20.0 ? "" : (now < 0 ? "" : "   over 20 ms")) << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? juce::jmax (1, atoi (argv[1])) : 5;
    // "search" as the second argument measures only the search commits.
    const bool onlySearch = argc > 2 && juce::String (argv[2]) == "search";
    // Any other second argument measures only the levels whose names contain it.
    const juce::String onlyLevels = argc > 2 && ! onlySearch ? juce::String (argv[2]) : juce::String ();

    // The library lives under HOME: a fresh temporary one keeps the user's library out of it.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("sonivo-browser-bench", {});
    home.createDirectory ();
    setenv ("HOME", home.getFullPathName ().toRawUTF8 (), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");

    juce::ScopedJuceInitialiser_GUI gui;
    const auto databaseFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                  .getChildFile ("SonivoPlayer")
                                  .getChildFile ("SonivoV3Library.db");
    // SONIVO_BENCH_LIBRARY names a library file generated before (a copy of this bench's file):
    // it is copied into place and used as it is, which saves generating it again.
    if (const char* prepared = getenv ("SONIVO_BENCH_LIBRARY"))
    {
        databaseFile.getParentDirectory ().createDirectory ();
        juce::File (juce::String::fromUTF8 (prepared)).copyFileTo (databaseFile);
    }
    std::cout << "Generating the library (100,000 samples in 200 soundbanks) ...\n" << std::flush;
    sonivo::bench::GeneratedLibrary generated (databaseFile);
    if (generated.failure.isNotEmpty ())
    {
        std::cerr << generated.failure << "\n";
        return 1;
    }

    SonivoLibraryDatabase library ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    library.reloadSoundbankList ();
    BenchHost host (library);
    Filters filters;

    auto bank = library.getSoundbank (0);
    auto* top = bank->getRootFolder ();
    top->getChildren ();
    auto* loops = dynamic_cast<SoundbankFolder*> (top->getChildren ()[0].get ());
    auto* style = dynamic_cast<SoundbankFolder*> (loops->getChildren ()[0].get ());
    style->getChildren ();

    const auto freshFolder = [] (SoundbankFolder* parent, int index)
    {
        auto* existing = parent->getChildren ()[index].get ();
        Click click;
        click.parent = parent;
        click.item = new SoundbankFolder (*parent, existing->getName (), existing->getId (),
                                          existing->containsSamples ());
        return click;
    };

    using Chain = std::function<juce::Array<LibraryFilter*> (Filters&)>;
    const Chain bpm = [] (Filters& f) { return juce::Array<LibraryFilter*>{&f.bpm}; };
    const Chain key = [] (Filters& f) { return juce::Array<LibraryFilter*>{&f.key}; };
    const Chain soundbanks = [] (Filters& f) { return juce::Array<LibraryFilter*>{&f.soundbank}; };
    const Chain parentFolders = [] (Filters& f)
    { return juce::Array<LibraryFilter*>{&f.parentFolder}; };
    const Chain genres = [] (Filters& f) { return juce::Array<LibraryFilter*>{&f.genre}; };
    const Chain tags = [] (Filters& f) { return juce::Array<LibraryFilter*>{&f.tags}; };
    const Chain instrumentBpm = [] (Filters& f) {
        return juce::Array<LibraryFilter*>{&f.family, &f.instrument, &f.bpm};
    };
    // The search level as the library runs it: narrowed by the search index when the file has
    // one.
    const bool searchIndexPresent = SampleSearchIndex::isPresent ();
    const bool searchRevisionPresent = SampleSearchRevision::isPresent ();
    std::cout << "The search levels are narrowed by the search index: "
              << (searchIndexPresent ? "yes" : "no (the file has none)")
              << "; read from the copy of the searchable text: "
              << (searchRevisionPresent ? "yes" : "no (the file keeps no search revision)") << "\n";
    const Chain searchFolders = [searchIndexPresent, searchRevisionPresent] (Filters& f)
    {
        f.search.text = "groove";
        f.search.useIndex = searchIndexPresent;
        f.search.useTextCopy = searchRevisionPresent;
        return juce::Array<LibraryFilter*>{&f.search, &f.parentFolder};
    };
    const Chain favoritesFolder = [] (Filters& f)
    {
        f.favorites.minimumRating = 3;
        return juce::Array<LibraryFilter*>{&f.favorites, &f.folder};
    };
    const Chain keyTags = [] (Filters& f) { return juce::Array<LibraryFilter*>{&f.key, &f.tags}; };
    const Chain loopsKey = [] (Filters& f) {
        return juce::Array<LibraryFilter*>{&f.sampleType, &f.key};
    };

    // The tags filter as it landed, in place of the library's in the chains that hold it.
    sonivo::test::LandedTagsFilter landedTags;
    const auto landedOf = [&] (const Chain& chain) -> Chain
    {
        return [&landedTags, chain] (Filters& f)
        {
            auto filters = chain (f);
            for (auto*& filter : filters)
                if (filter == &f.tags)
                    filter = &landedTags;
            return filters;
        };
    };

    const auto topOf = [&] (const Chain& chain)
    {
        return [&, chain]
        {
            SonivoLibraryItem::Array items;
            FilterQuery query;
            LibraryFilter::linkChain (chain (filters))->collectFacets (items, nullptr, query);
            return items.size ();
        };
    };
    const auto below = [&] (const Chain& chain, int depth)
    { return [&, chain, depth] { return chainClick (filters, chain, depth); }; };

    const std::vector<Level> levels{
        {"Tree: root (soundbanks)", nullptr,
         [&]
         {
             library.updateLibraryContent ();
             return library.getRootItem ()->getChildren ().size ();
         }},
        {"Tree: soundbank",
         [&]
         {
             Click c;
             c.parent = library.getRootItem ();
             c.item = new SoundbankFolder (top->getName (), top->getId (), bank);
             return c;
         }},
        {"Tree: Loops", [&] { return freshFolder (top, 0); }},
        {"Tree: style folder", [&] { return freshFolder (loops, 0); }},
        {"Tree: part (samples)", [&] { return freshFolder (style, 0); }},
        {"BPM: groups", nullptr, topOf (bpm)},
        {"BPM: samples", below (bpm, 1)},
        {"Key: keys", nullptr, topOf (key)},
        {"Key: samples", below (key, 1)},
        {"Soundbanks: titles", nullptr, topOf (soundbanks)},
        {"Soundbanks: samples", below (soundbanks, 1)},
        {"Parent folders: folders", nullptr, topOf (parentFolders)},
        {"Parent folders: samples", below (parentFolders, 1)},
        {"Genre: genres", nullptr, topOf (genres)},
        {"Genre: samples", below (genres, 1)},
        {"Tags: tags", nullptr, topOf (tags), topOf (landedOf (tags))},
        {"Tags: samples", below (tags, 1)},
        {"Instrument+BPM: families", nullptr, topOf (instrumentBpm)},
        {"Instrument+BPM: names", below (instrumentBpm, 1)},
        {"Instrument+BPM: groups", below (instrumentBpm, 2)},
        {"Instrument+BPM: samples", below (instrumentBpm, 3)},
        {"Search+Parent folders: folders", nullptr, topOf (searchFolders)},
        {"Search+Parent folders: samples", below (searchFolders, 1)},
        {"Favorites+Folder: top folders", nullptr, topOf (favoritesFolder)},
        {"Favorites+Folder: level 1", below (favoritesFolder, 1)},
        {"Favorites+Folder: level 2", below (favoritesFolder, 2)},
        {"Favorites+Folder: level 3", below (favoritesFolder, 3)},
        {"Favorites+Folder: samples", below (favoritesFolder, 4)},
        {"Loops+Key: keys", nullptr, topOf (loopsKey)},
        {"Loops+Key: samples", below (loopsKey, 1)},
        {"Key+Tags: keys", nullptr, topOf (keyTags), topOf (landedOf (keyTags))},
        {"Key+Tags: tags", below (keyTags, 1)},
        {"Key+Tags: samples", below (keyTags, 2)},
    };

    BrowserFolderContainer container;
    container.setLibrary (host);
    container.setSize (1000, 600);

    const auto measureLevels = [&] (const char* title)
    {
        std::cout << "\n"
                  << title << ": ms of CPU time, median of " << runs
                  << " runs on fresh items; query = to its last row on a pooled handle that\n"
                  << "has run it before; cold = the same on a handle just opened (its first reads of the mapped\n"
                  << "file fault the pages in); landed = the first sample-list query (DISTINCT whole rows sorted\n"
                  << "by folder URL), and each level as it landed, on a connection of its own; items = what a "
                     "click builds;\n"
                  << "column = the click to a laid-out column beside its parent's.\n\n"
                  << juce::String ("level").paddedRight (' ', 34)
                  << "   rows   landed     cold    query  landed/  items   column\n";

        for (const auto& level : levels)
        {
            if (onlyLevels.isNotEmpty () && ! level.name.contains (onlyLevels))
                continue;
            if (level.topLevel)
            {
                std::vector<double> times, coldTimes, landedTimes;
                int rows = 0, landedRows = 0;
                for (int run = 0; run < runs; ++run)
                {
                    // The level as it landed: with its filters as they landed, if changed, and
                    // always on a connection of its own.
                    SQLiteConnectionPool::closeIdle ();
                    const auto landedStart = nowMs ();
                    landedRows = level.landedTopLevel ? level.landedTopLevel () : level.topLevel ();
                    landedTimes.push_back (nowMs () - landedStart);
                    // Now: first on a handle just opened, then on the same handle again, as the
                    // pool hands it to every later query.
                    SQLiteConnectionPool::closeIdle ();
                    const auto coldStart = nowMs ();
                    level.topLevel ();
                    coldTimes.push_back (nowMs () - coldStart);
                    const auto start = nowMs ();
                    rows = level.topLevel ();
                    times.push_back (nowMs () - start);
                }
                if (landedRows != rows)
                    std::cout << "  (the landed level has " << landedRows << " rows)\n";
                printRow (level.name, rows, median (landedTimes), median (coldTimes), median (times),
                          median (times), -1);
                continue;
            }

            std::vector<double> landedTimes, coldTimes, queryTimes, itemTimes, columnTimes;
            int rows = 0;
            for (int run = 0; run < runs; ++run)
            {
                auto click = level.fresh ();
                auto* filterItem = dynamic_cast<FilteringLibraryItem*> (click.item.get ());
                const bool sampleList =
                    filterItem != nullptr && (filterItem->getFilter () == nullptr ||
                                              filterItem->getFilter ()->getNext () == nullptr);
                if (sampleList)
                {
                    // The landed query on a connection of its own, as every query then had.
                    SQLiteConnectionPool::closeIdle ();
                    auto start = nowMs ();
                    stepToLastRow (
                        sonivo::test::landedSampleListQuery (filterItem->getSampleQuery ()));
                    landedTimes.push_back (nowMs () - start);
                    SQLiteConnectionPool::closeIdle ();
                    start = nowMs ();
                    stepSampleList (filterItem->getSampleQuery (), filterItem->getSampleListPlan ());
                    coldTimes.push_back (nowMs () - start);
                    start = nowMs ();
                    stepSampleList (filterItem->getSampleQuery (), filterItem->getSampleListPlan ());
                    queryTimes.push_back (nowMs () - start);
                }

                const auto start = nowMs ();
                rows = click.item->getChildren ().size ();
                itemTimes.push_back (nowMs () - start);

                // The click to a column: its parent's column is open; the item is fresh again.
                auto again = level.fresh ();
                if (again.parent != nullptr)
                    container.openColumnFor (again.parent.get (), nullptr);
                const auto columnStart = nowMs ();
                container.openColumnFor (again.item.get (), nullptr);
                container.getNaturalWidth (container.getNumColumns () -
                                           1); // the widest row, measured once
                columnTimes.push_back (nowMs () - columnStart);
            }
            printRow (level.name, rows, landedTimes.empty () ? -1 : median (landedTimes),
                      coldTimes.empty () ? -1 : median (coldTimes),
                      queryTimes.empty () ? -1 : median (queryTimes), median (itemTimes),
                      median (columnTimes));
        }
    };

    // As imported, and again after the library's "Optimize" (ANALYZE), whose statistics let
    // the planner pick the narrower index of a chain's conditions.
    if (! onlySearch)
        measureLevels ("As imported");
    library.optimize ();
    if (! onlySearch)
        measureLevels ("After optimize (ANALYZE)");

    // Committing a search (Return, focus loss or the clear button; typing alone queries
    // nothing): the search level's query with the LIKE condition alone beside the one narrowed
    // by the search index, then the commit through the filter options to a laid-out column.
    if (onlyLevels.isEmpty ())
    {
        const std::pair<const char*, const char*> texts[] = {
            {"1 common", "a"},         {"1 rare", "'"},          {"2 common", "ro"},
            {"2 rare", "k'"},          {"3 common", "gro"},      {"3 rare", "k's"},
            {"8 common", "Chorus_A"},  {"8 rare", "'s choic"},
        };
        const std::pair<const char*, Chain> chains[] = {
            {"alone", [] (Filters& f) { return juce::Array<LibraryFilter*>{&f.search, &f.parentFolder}; }},
            {"+Genre", [] (Filters& f) { return juce::Array<LibraryFilter*>{&f.search, &f.genre, &f.parentFolder}; }},
            {"+Favorites",
             [] (Filters& f)
             {
                 f.favorites.minimumRating = 1;
                 return juce::Array<LibraryFilter*>{&f.search, &f.favorites, &f.parentFolder};
             }},
        };
        const char* optionNames[] = {nullptr, "Genre", "Favorites"};

        std::cout << "\nSearch: ms of CPU time, median of " << runs
                  << " runs; plain = the search level's query with LIKE alone, index = narrowed by the\n"
                  << "search index (texts under three characters use the plain query), copy = the matches "
                     "from the\nprocess's copy of the searchable text (built before the first run); "
                     "commit = the search written\nthrough the filter options to a laid-out column.\n"
                  << (getenv ("SONIVO_BENCH_LIBRARY") != nullptr
                          ? "A library file copied into place has no archives beside it: the library "
                            "shows none of its\nsoundbanks, so shown is 0 and commit times an empty "
                            "column. Generate the library to time it.\n\n"
                          : "\n")
                  << juce::String ("text / chain").paddedRight (' ', 34)
                  << "   rows    plain    index     copy   plain/  commit  shown\n";

        auto* options = library.getFilterOptions ();
        {
            // The copy is built once per change of the library: timed here on its own.
            filters.search.text = "no such text";
            filters.search.useTextCopy = true;
            SonivoLibraryItem::Array items;
            FilterQuery query;
            const auto start = nowMs ();
            LibraryFilter::linkChain (chains[0].second (filters))->collectFacets (items, nullptr, query);
            std::cout << "building the copy of the searchable text with the first search: "
                      << juce::String (nowMs () - start, 2) << " ms\n\n";
        }
        for (const auto& [textName, text] : texts)
        {
            for (int c = 0; c < 3; ++c)
            {
                const auto& [chainName, chain] = chains[c];
                std::vector<double> plainTimes, indexTimes, copyTimes, commitTimes;
                int rows = 0, shown = 0;
                for (int run = 0; run < runs; ++run)
                {
                    // The query after a full-text one pays some tens of ms more CPU time
                    // (whatever the full-text query left to its successor), so the index is
                    // timed last and an untimed plain query follows it before the commit.
                    std::vector<double> settled;
                    for (auto* times : {&copyTimes, &plainTimes, &indexTimes, &settled})
                    {
                        filters.search.text = juce::String::fromUTF8 (text);
                        filters.search.useIndex = times == &indexTimes;
                        filters.search.useTextCopy = times == &copyTimes;
                        SonivoLibraryItem::Array items;
                        FilterQuery query;
                        const auto start = nowMs ();
                        LibraryFilter::linkChain (chain (filters))->collectFacets (items, nullptr, query);
                        times->push_back (nowMs () - start);
                        rows = items.size ();
                    }

                    options->clearChoiceItems ();
                    if (optionNames[c] != nullptr)
                    {
                        if (juce::String (optionNames[c]) == "Favorites")
                            options->getOption ("Favorites")->value.set ("1 star");
                        options->addActiveFilter (optionNames[c]);
                    }
                    const auto start = nowMs ();
                    options->getOption ("Search")->value.set (juce::String::fromUTF8 (text));
                    library.updateLibraryContent ();
                    container.rebuildFromRoot (library.getRootItem ().get ());
                    container.getNaturalWidth (0);
                    commitTimes.push_back (nowMs () - start);
                    shown = library.getRootItem ()->getChildren ().size ();
                }
                const auto plain = median (plainTimes);
                const auto indexed = median (indexTimes);
                const auto copied = median (copyTimes);
                std::cout << (juce::String (textName) + " \"" + text + "\" " + chainName).paddedRight (' ', 34)
                          << juce::String (rows).paddedLeft (' ', 7) << juce::String (plain, 2).paddedLeft (' ', 9)
                          << juce::String (indexed, 2).paddedLeft (' ', 9)
                          << juce::String (copied, 2).paddedLeft (' ', 9)
                          << (juce::String (plain / juce::jmax (0.001, copied), 1) + "x").paddedLeft (' ', 8)
                          << juce::String (median (commitTimes), 2).paddedLeft (' ', 9)
                          << juce::String (shown).paddedLeft (' ', 7)
                          << (copied < 20.0 ? "" : "   over 20 ms") << "\n";
            }
        }
        options->clearChoiceItems ();
    }

    // Resizes with a large column open: the widest row is kept, so a resize does not measure
    // the rows again.
    std::cout << "\nresize (the columns laid out again), median of 50, with the last column of:\n";
    for (const auto& [name, click] :
         {std::make_pair (juce::String ("Tags: samples"), chainClick (filters, tags, 1)),
          std::make_pair (juce::String ("Genre: samples"), chainClick (filters, genres, 1))})
    {
        container.openColumnFor (click.parent.get (), nullptr);
        container.openColumnFor (click.item.get (), nullptr);
        container.setSize (999, 600); // the widest rows found
        std::vector<double> times;
        for (int i = 0; i < 50; ++i)
        {
            const auto start = nowMs ();
            container.setSize (1000 + (i % 2), 600);
            times.push_back (nowMs () - start);
        }
        std::cout << "  " << name.paddedRight (' ', 20)
                  << juce::String (click.item->getChildren ().size ()).paddedLeft (' ', 7)
                  << " rows   " << juce::String (median (times) * 1000.0, 1) << " us\n";
    }

    home.deleteRecursively ();
    return 0;
}
