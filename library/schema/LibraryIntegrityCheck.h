#pragma once

#include "library/schema/LibraryFileCheck.h"

#include <atomic>
#include <functional>

/** Looks for damage inside the library file: bytes overwritten somewhere beyond its header,
    which LibraryFileCheck's look at the header and the list of tables does not see. A file so
    damaged opens, and reads of the damaged pages or writes to them fail later with "database
    disk image is malformed".

    SQLite's quick check reads every page of every table and index and checks the shape of
    each b-tree (it does not compare index entries with their rows, which takes fifteen times
    as long). On a library of 100,000 samples it costs some 30 times what opening the library
    costs: about 210 ms with the file in the system's cache, 600 to 700 ms without (see
    bench/library/FileCheckBench.cpp). The player therefore runs it on a thread of its own
    (LibraryIntegrityCheck::Runner) and holds its writes until it is done, except when it has
    to write at once (a schema update), which waits for the check.

    The check runs one table (with its indexes) per statement, on a read-only handle of its
    own, so that a writer waits for at most one table's check.

    Threads: check() runs on the caller's thread and keeps nothing.
*/
class LibraryIntegrityCheck
{
public:
    /** The verdict: usable, or damaged with the first damage SQLite found as the reason. A
        check stopped by stop (or one that could not read the file) finds nothing. */
    static LibraryFileCheck::Result check (const juce::File& file, const std::atomic<bool>& stop);

    /** Runs the check on a thread of its own and reports its verdict.

        Lifecycle: start() once; the destructor stops a check in progress (its verdict is then
        not reported) and waits for the thread. Threads: start and the destructor on the
        owner's thread; onVerdict on the check's thread. */
    class Runner : private juce::Thread
    {
    public:
        Runner();
        ~Runner() override;

        void start (const juce::File& file, std::function<void (const LibraryFileCheck::Result&)> onVerdict);

    private:
        void run() override;

        juce::File file;
        std::function<void (const LibraryFileCheck::Result&)> verdict;
        std::atomic<bool> stopping { false };
    };

    LibraryIntegrityCheck() = delete;
};
