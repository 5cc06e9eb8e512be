// What each index of the library file costs an import: the soundbank of 5,000 members
// (ImportWorkspace) imported into a fresh library file as the product imports it, and again
// into fresh files each without one index (or without one group of triggers: the search index
// with the six triggers that fill it, the search revision's twelve triggers), every variant once
// per round, in turns (a new order each round). The import itself is timed by the wall clock
// against its goal; each index's cost by the importing thread's processor time (which the other
// processes of a busy machine inflate less): the import with everything minus the import
// without it, each at its fastest of the rounds.
//
//   bench_library_indexes [rounds]      (5 unless given)
//   bench_library_indexes --list        the variants' names, one a line
//   bench_library_indexes --variant V   one import without V ("" for nothing left out), for
//                                       counting its instructions under callgrind, where the
//                                       machine's load does not blur the costs (valgrind
//                                       --tool=callgrind --collect-atstart=no: only the import
//                                       itself is counted)

#include "bench/library/ImportWorkspace.h"
#include "library/archive/SonivoSoundbankProvider.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

#include <ctime>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif
#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <vector>

using sonivo::bench::ImportWorkspace;

namespace
{
struct Variant
{
    juce::String name;         ///< what is left out; empty: nothing
    juce::StringArray drops;   ///< the statements that leave it out
};

juce::StringArray firstColumn (const juce::String& sql)
{
    juce::StringArray values;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, sql);
        statement.next ();
        while (statement.getResult ().moveNext ())
            values.add (statement.getResult ().getText (0));
    }
    transaction.end ();
    return values;
}

void execute (const juce::StringArray& statements)
{
    SQLiteTransaction transaction;
    for (const auto& sql : statements)
        SQLiteStatement (transaction, sql).execute ();
    transaction.end ();
}

std::vector<Variant> variants ()
{
    ImportWorkspace::get ().freshDatabase ();
    std::vector<Variant> list{{{}, {}}};
    for (const auto& index : firstColumn ("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY tbl_name, name"))
        list.push_back ({index, {"DROP INDEX \"" + index + "\""}});

    Variant search{"search index (SampleSearch and its 6 triggers)", {}};
    for (const auto& trigger : firstColumn ("SELECT name FROM sqlite_master WHERE type='trigger' AND name LIKE 'SampleSearch\\_%' ESCAPE '\\'"))
        search.drops.add ("DROP TRIGGER \"" + trigger + "\"");
    search.drops.add ("DROP TABLE SampleSearch");
    list.push_back (search);

    Variant revision{"search revision (12 triggers)", {}};
    for (const auto& trigger : firstColumn ("SELECT name FROM sqlite_master WHERE type='trigger' AND name LIKE 'SampleSearchRevision\\_%' ESCAPE '\\'"))
        revision.drops.add ("DROP TRIGGER \"" + trigger + "\"");
    list.push_back (revision);
    return list;
}

double threadCpuMs ()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1.0e6;
}

struct ImportTime
{
    double wallMs, cpuMs;
};

ImportTime importOnce (const Variant& variant)
{
    auto& workspace = ImportWorkspace::get ();
    workspace.freshDatabase ();
    execute (variant.drops);
    std::atomic<double> progress{0.0};
    sonivo::bench::QuietStderr quiet;
    const auto start = std::chrono::steady_clock::now ();
    const auto cpuStart = threadCpuMs ();
    CALLGRIND_TOGGLE_COLLECT;
    auto result = SonivoSoundbankProvider::loadFromArchive (workspace.archive, progress);
    CALLGRIND_TOGGLE_COLLECT;
    const ImportTime time{std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - start).count (),
                          threadCpuMs () - cpuStart};
    if (result.wasSuccessful ())
        result.soundbank->releaseRootFolder ();
    else
        std::cerr << "import failed: " << result.errorText << "\n";
    workspace.folder.getChildFile ("library-" + juce::String (workspace.databases) + ".db").deleteFile ();
    return time;
}

double median (std::vector<double> values)
{
    std::sort (values.begin (), values.end ());
    return values[values.size () / 2];
}

/** Work that only the machine's other load slows: its fastest run is the closest to its cost. */
double fastest (const std::vector<double>& values)
{
    return *std::min_element (values.begin (), values.end ());
}

juce::String loadAverage ()
{
    return juce::File ("/proc/loadavg").loadFileAsString ().upToFirstOccurrenceOf (" ", false, false);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String first (argc > 1 ? argv[1] : "");
    const auto list = variants ();
    if (first == "--list")
    {
        for (const auto& variant : list)
            std::cout << variant.name << "\n";
        return 0;
    }
    if (first == "--variant" && argc > 2)
    {
        for (const auto& variant : list)
            if (variant.name == juce::String (argv[2]))
            {
                std::cout << juce::String (importOnce (variant).wallMs, 1) << " ms\n";
                return 0;
            }
        std::cerr << "no variant " << argv[2] << "\n";
        return 1;
    }

    const int rounds = argc > 1 ? juce::jmax (1, atoi (argv[1])) : 5;
    const auto loadBefore = loadAverage ();
    std::map<juce::String, std::vector<double>> times; // processor time
    std::vector<double> fullWall;
    juce::Random random (72); // a new order every round: a drift of the machine spreads over all
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<size_t> order (list.size ());
        for (size_t i = 0; i < order.size (); ++i)
            order[i] = i;
        for (size_t i = order.size (); i > 1; --i)
            std::swap (order[i - 1], order[(size_t)random.nextInt ((int)i)]);
        for (auto i : order)
        {
            const auto time = importOnce (list[i]);
            times[list[i].name].push_back (time.cpuMs);
            if (list[i].name.isEmpty ())
                fullWall.push_back (time.wallMs);
        }
    }

    const auto full = fastest (times[{}]);
    const auto wall = median (fullWall);
    std::cout << "Importing " << ImportWorkspace::numMembers << " members into a fresh library file: median "
              << juce::String (wall, 1) << " ms of " << rounds << " by the wall clock (goal under 500 ms"
              << (wall < 500.0 ? ")" : ")   MISS") << ", at best " << juce::String (full, 1) << " ms of processor time.\n"
              << "Machine load (1 min): " << loadBefore << " before, " << loadAverage () << " after.\n\n"
              << "What each index or trigger group costs that import, in processor time (the import with\n"
              << "everything minus the import without it, each at its fastest of the rounds; costs of a few ms\n"
              << "are within the noise):\n\n"
              << juce::String ("left out").paddedRight (' ', 92) << "  without    cost   share\n";

    std::vector<std::pair<double, juce::String>> costs;
    for (const auto& variant : list)
        if (variant.name.isNotEmpty ())
            costs.emplace_back (full - fastest (times[variant.name]), variant.name);
    std::sort (costs.begin (), costs.end (), [] (const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [cost, name] : costs)
        std::cout << name.paddedRight (' ', 92) << juce::String (full - cost, 1).paddedLeft (' ', 9)
                  << juce::String (cost, 1).paddedLeft (' ', 8)
                  << (juce::String (juce::roundToInt (100.0 * cost / full)) + "%").paddedLeft (' ', 8) << "\n";
    return 0;
}
