// What a user of the browser waits for, on a generated library of 100,000 samples (or any
// size given on the command line, such as 1000000): every level a click opens in the folder
// tree and in every filter combination, and every search commit, timed by the wall clock from
// the click to the column laid out and painted, through the product's own road (the list
// models, the folder container, the library's change messages and whatever runs on other
// threads). Each also as the first click in a library just opened. Every figure is printed
// beside its goal, and flagged when it misses.
//
//   bench_browser [--samples N] [--rounds R] [--clicks C] [--opens O] [--only TEXT]
//                 [--without INDEX] ... [--without statistics]
//
// A round opens the library O times and runs each case once in each (the "first" figures:
// the case's clicks in a library just opened), then runs each case C more times in one library
// ("click" figures: on fresh items, after the filters were cleared and the soundbank list
// reloaded). Each figure is the median of its round; the table shows the worst of R rounds.
// The library is generated once per size and schema and kept in a cache (SONIVO_BENCH_CACHE).
// --without runs on a copy of it without that index (or without SQLite's statistics), for
// telling what an index gains each click.

#include "bench/browser/BrowserCases.h"
#include "bench/browser/BrowserSession.h"
#include "bench/library/GeneratedLibrary.h"
#include "library/sqlite/SQLiteConnectionPool.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <vector>

using namespace sonivo::bench;

namespace
{
struct Options
{
    int samples = GeneratedLibrary::defaultSamples;
    int rounds = 5;
    int clicks = 5;
    int opens = 3;
    juce::String only;
    juce::StringArray without;
};

Options parse (int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String flag (argv[i]);
        const juce::String value (argv[i + 1]);
        if (flag == "--samples")
            options.samples = juce::jmax (1000, value.getIntValue ());
        else if (flag == "--rounds")
            options.rounds = juce::jmax (1, value.getIntValue ());
        else if (flag == "--clicks")
            options.clicks = juce::jmax (1, value.getIntValue ());
        else if (flag == "--opens")
            options.opens = juce::jmax (1, value.getIntValue ());
        else if (flag == "--only")
            options.only = value;
        else if (flag == "--without")
            options.without.add (value);
    }
    return options;
}

juce::String loadAverage ()
{
    return juce::File ("/proc/loadavg").loadFileAsString ().upToFirstOccurrenceOf (" ", false, false) + " "
           + juce::File ("/proc/loadavg").loadFileAsString ().fromFirstOccurrenceOf (" ", false, false)
                 .upToFirstOccurrenceOf (" ", false, false)
           + " " + juce::File ("/proc/loadavg").loadFileAsString ().fromFirstOccurrenceOf (" ", false, false)
                 .fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
}

juce::int64 scalar (const juce::String& sql)
{
    juce::int64 value = 0;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, sql);
        statement.next ();
        if (statement.getResult ().moveNext ())
            value = statement.getResult ().getInt64 (0);
    }
    transaction.end ();
    return value;
}

double median (std::vector<double> values)
{
    if (values.empty ())
        return -1.0;
    std::sort (values.begin (), values.end ());
    return values[values.size () / 2];
}

/** Per step: the values of each round. */
struct Figures
{
    std::vector<std::vector<double>> click, first, held;
    int rows = 0;
};

juce::String cell (double ms, int width = 8)
{
    return (ms < 0 ? juce::String ("-") : juce::String (ms, ms < 10 ? 2 : 1)).paddedLeft (' ', width);
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    const bool large = options.samples > GeneratedLibrary::defaultSamples;

    // The library lives under HOME: a fresh temporary one keeps the user's library out of it.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("sonivo-browser-bench", {});
    home.createDirectory ();
    setenv ("HOME", home.getFullPathName ().toRawUTF8 (), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");
    juce::ScopedJuceInitialiser_GUI gui;

    std::cout << "Preparing the library of " << options.samples << " samples (generated once, then cached) ...\n"
              << std::flush;
    juce::String failure;
    const auto cached = GeneratedLibrary::cached (options.samples, failure);
    if (failure.isNotEmpty ())
    {
        std::cerr << failure << "\n";
        return 1;
    }
    // The player finds its library in Documents/SonivoPlayer: there, the cached folder.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    documents.createDirectory ();
    if (options.without.isEmpty ())
    {
        cached.createSymbolicLink (documents.getChildFile ("SonivoPlayer"), true);
    }
    else
    {
        // A copy to drop things from; the archives stay where the copy's rows name them.
        const auto copy = documents.getChildFile ("SonivoPlayer").getChildFile ("SonivoV3Library.db");
        copy.getParentDirectory ().createDirectory ();
        cached.getChildFile ("SonivoV3Library.db").copyFileTo (copy);
        SQLiteDatabase::setDefaultPath (copy.getFullPathName ());
        SQLiteTransaction transaction;
        for (const auto& dropped : options.without)
            SQLiteStatement (transaction, dropped == "statistics" ? juce::String ("DROP TABLE sqlite_stat1")
                                                                : "DROP INDEX \"" + dropped + "\"")
                .execute ();
        transaction.end ();
        std::cout << "Without: " << options.without.joinIntoString (", ") << "\n";
    }

    const auto loadBefore = loadAverage ();
    std::vector<Case> cases;
    for (auto& c : makeCases ())
    {
        bool wanted = options.only.isEmpty () || c.name.containsIgnoreCase (options.only);
        for (const auto& step : c.steps)
            wanted = wanted || step.name.containsIgnoreCase (options.only);
        if (wanted)
            cases.push_back (std::move (c));
    }
    if (cases.empty ())
    {
        std::cerr << "No case is named like " << options.only << "\n";
        return 1;
    }

    std::map<juce::String, Figures> figures; // by step name
    std::vector<juce::String> order;
    std::vector<double> openTimes, warmUpTimes;
    double yardstick = 0.0;

    for (int round = 0; round < options.rounds; ++round)
    {
        std::cout << "round " << (round + 1) << " of " << options.rounds << " ...\n" << std::flush;
        std::map<juce::String, std::vector<double>> click, first, held;

        // First clicks: each case in libraries just opened, with no handle of the file open.
        for (const auto& c : cases)
        {
            for (int open = 0; open < options.opens; ++open)
            {
                SQLiteConnectionPool::closeIdle ();
                BrowserSession session;
                openTimes.push_back (session.getOpenMs ());
                warmUpTimes.push_back (session.getWarmUpMs ());
                runCase (session, c, [&] (const juce::String& step, const ActionCost& cost)
                         {
                             first[step].push_back (cost.wallMs);
                             held[step].push_back (cost.heldMs);
                         });
            }
        }

        // Clicks in a library in use.
        {
            BrowserSession session;
            const auto start = BrowserSession::now ();
            scalar ("SELECT sum (length (name)) FROM Sample NOT INDEXED");
            yardstick = juce::jmax (yardstick, BrowserSession::now () - start);
            for (const auto& c : cases)
            {
                for (int pass = 0; pass < options.clicks; ++pass)
                {
                    resetSession (session);
                    runCase (session, c, [&] (const juce::String& step, const ActionCost& cost)
                             {
                                 click[step].push_back (cost.wallMs);
                                 held[step].push_back (cost.heldMs);
                                 if (std::find (order.begin (), order.end (), step) == order.end ())
                                     order.push_back (step);
                                 figures[step].rows = cost.rows;
                             });
                }
            }
        }

        for (auto& [step, values] : click)
            figures[step].click.push_back (values);
        for (auto& [step, values] : first)
            figures[step].first.push_back (values);
        for (auto& [step, values] : held)
            figures[step].held.push_back (values);
    }

    const auto loadAfter = loadAverage ();
    const double clickGoal = 30.0, firstGoal = 50.0, heldGoal = 100.0;

    std::cout << "\nLibrary: " << scalar ("SELECT count(*) FROM Sample") << " samples in "
              << scalar ("SELECT count(*) FROM Soundbank") << " soundbanks and "
              << scalar ("SELECT count(*) FROM SoundbankFolder") << " folders (the largest holds "
              << scalar ("SELECT max (n) FROM (SELECT count(*) AS n FROM Sample GROUP BY parentId)")
              << " samples); file of " << (scalar ("PRAGMA page_count") * scalar ("PRAGMA page_size") >> 20)
              << " MiB.\n"
              << "Machine load (1, 5, 15 min): " << loadBefore << " before, " << loadAfter << " after; "
              << juce::SystemStats::getNumCpus () << " cores.\n"
              << "Yardstick: one pass over every sample row in SQLite took " << cell (yardstick, 1)
              << " ms (worst of the rounds): figures of another run compare through it.\n"
              << "Opening the library (construction, soundbank list, root column; message thread): median "
              << cell (median (openTimes), 1) << " ms, longest " << cell (*std::max_element (openTimes.begin (), openTimes.end ()), 1)
              << " ms.\n"
              << "Warm-up after opening (the file's pages read into two handles on a thread of its own; the first\n"
              << "clicks below come after it): done after median " << cell (median (warmUpTimes), 1) << " ms, longest "
              << cell (*std::max_element (warmUpTimes.begin (), warmUpTimes.end ()), 1) << " ms.\n\n"
              << "ms of wall-clock time from the click to the column laid out and painted; each figure the\n"
              << "median of its round, the worst of " << options.rounds << " rounds shown.\n"
              << "  click  = in a library in use, on fresh items (median of " << options.clicks << " per round); goal "
              << (large ? "none at this size" : juce::String (clickGoal, 0) + " ms") << "\n"
              << "  first  = the same in a library just opened, no handle of its file open before (median of "
              << options.opens << " per round);\n"
              << "           goal for the first action after opening " << (large ? "none at this size" : juce::String (firstGoal, 0) + " ms")
              << ", for the later ones as click\n"
              << "  held   = the longest the message thread was held during the action (median of every click\n"
              << "           and first of a round, the worst round shown); goal "
              << heldGoal << " ms\n\n"
              << juce::String ("action").paddedRight (' ', 40) << "    rows   click    first     held\n";

    int misses = 0;
    for (const auto& step : order)
    {
        const auto& f = figures[step];
        double click = 0, first = 0, held = 0;
        for (const auto& round : f.click)
            click = juce::jmax (click, median (round));
        for (const auto& round : f.first)
            first = juce::jmax (first, median (round));
        for (const auto& round : f.held)
            held = juce::jmax (held, median (round));

        const bool opening = isFirstStepOfCase (cases, step);
        juce::StringArray flags;
        if (! large && click > clickGoal)
            flags.add ("click over " + juce::String (clickGoal, 0));
        if (! large && first > (opening ? firstGoal : clickGoal))
            flags.add ("first over " + juce::String (opening ? firstGoal : clickGoal, 0));
        if (held > heldGoal)
            flags.add ("held over " + juce::String (heldGoal, 0));
        misses += flags.size ();
        std::cout << step.paddedRight (' ', 40) << juce::String (f.rows).paddedLeft (' ', 8) << cell (click)
                  << cell (first, 9) << cell (held, 9) << (flags.isEmpty () ? "" : "   MISS: " + flags.joinIntoString (", "))
                  << "\n";
    }
    std::cout << "\n" << (misses == 0 ? juce::String ("Every figure meets its goal.") : juce::String (misses) + " figures miss their goals.")
              << "\n";

    if (options.without.isEmpty ())
        documents.getChildFile ("SonivoPlayer").deleteFile ();
    home.deleteRecursively ();
    return 0;
}
