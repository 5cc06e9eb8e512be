// What finding damage inside the library file costs, on the benchmarks' library of 100,000
// samples (GeneratedLibrary), against what the user waits for at every start anyway: opening
// the library and loading its soundbank list.
//
// Timed, each with the file in the system's cache (a start shortly after the last) and with
// its pages dropped from the cache first (a first start after the machine booted):
//   - the peer: a library opened on the file and its soundbank list loaded, with the search
//     for damage on a thread of its own (the player; the library's destruction is not timed),
//   - the same with the search for damage done before the library opens (the downloader),
//   - the check of the file's header and list of tables that every start runs,
//   - SQLite's quick check (every page of every table and index read and the b-trees' shape
//     checked; index entries are not compared with their rows), which the search runs,
//   - its full integrity check (the quick check and every index entry against its row).
// Printed: the median of five runs in milliseconds and its ratio to the peer.

#include "bench/BenchClocks.h"
#include "bench/library/GeneratedLibrary.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/LibraryDatabaseFile.h"
#include "library/schema/LibraryFileCheck.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteConnectionPool.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace
{
/** Asks the system to forget the file's cached pages (only this file's: the machine is shared). */
void dropFromCache (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync (fd);
    ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close (fd);
}

/** Runs the pragma to its end on a handle of its own; returns its first row ("ok" when sound). */
juce::String runCheck (const juce::File& file, const char* pragma)
{
    sqlite3* handle = nullptr;
    juce::String first;
    if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2 (handle, pragma, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step (statement) == SQLITE_ROW)
                if (first.isEmpty())
                    first = juce::String::fromUTF8 (reinterpret_cast<const char*> (sqlite3_column_text (statement, 0)));
        sqlite3_finalize (statement);
    }
    sqlite3_close_v2 (handle);
    return first;
}

/** The median of five runs; work returns what to destroy after the time is taken. */
double medianMs (const juce::File& file, bool cold, const std::function<std::shared_ptr<void>()>& work)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i)
    {
        SQLiteConnectionPool::closeIdle();
        if (cold)
            dropFromCache (file);
        const auto start = benchClock::wallMillis();
        const auto leftOver = work();
        runs.push_back (benchClock::wallMillis() - start);
    }
    std::sort (runs.begin(), runs.end());
    return runs[runs.size() / 2];
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String failure;
    const auto cache = sonivo::bench::GeneratedLibrary::cached (sonivo::bench::GeneratedLibrary::defaultSamples, failure);
    if (failure.isNotEmpty())
    {
        std::printf ("no library: %s\n", failure.toRawUTF8());
        return 1;
    }

    // The library opens the file in the Documents folder of HOME: a copy of the cached file there.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sonivo-check-bench-" + juce::Uuid().toString());
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto file = LibraryDatabaseFile::getLocation();
    file.getParentDirectory().createDirectory();
    if (! cache.getChildFile ("SonivoV3Library.db").copyFileTo (file))
    {
        std::printf ("could not copy the library into %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("library of %d samples, %.1f MB\n", sonivo::bench::GeneratedLibrary::defaultSamples,
                 (double) file.getSize() / 1.0e6);

    using Check = SonivoLibraryDatabase::DamageCheck;
    const auto openLibrary = [] (Check check)
    {
        auto library = std::make_shared<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job) { job.run (nullptr); },
                                                                LibraryFileCheck::runHere, check);
        library->reloadSoundbankList();
        return std::shared_ptr<void> (library);
    };
    juce::String quickResult, fullResult;
    const std::pair<const char*, std::function<std::shared_ptr<void>()>> cases[] = {
        { "open, damage check first", [&] { return openLibrary (Check::checkFirst); } },
        { "header and tables", [&] { LibraryFileCheck::inspect (file); return std::shared_ptr<void>(); } },
        { "quick check", [&] { quickResult = runCheck (file, "PRAGMA quick_check;"); return std::shared_ptr<void>(); } },
        { "integrity check", [&] { fullResult = runCheck (file, "PRAGMA integrity_check;"); return std::shared_ptr<void>(); } },
    };

    for (const bool cold : { false, true })
    {
        const auto peer = medianMs (file, cold, [&] { return openLibrary (Check::inBackground); });
        std::printf ("\n%s cache\n  %-26s %9.1f ms\n", cold ? "cold" : "warm", "open (peer)", peer);
        for (const auto& [name, work] : cases)
        {
            const auto ms = medianMs (file, cold, work);
            std::printf ("  %-26s %9.1f ms  %6.2f x peer\n", name, ms, ms / peer);
        }
    }
    std::printf ("\nquick check says \"%s\", integrity check \"%s\"\n", quickResult.toRawUTF8(), fullResult.toRawUTF8());
    home.deleteRecursively();
    return 0;
}
