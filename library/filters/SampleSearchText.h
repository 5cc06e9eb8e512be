#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

struct sqlite3;

/** The browser's search, answered in this process: a compact copy of every sample's searchable
    text (its name and tags, and its folder's and instrument's names, with ASCII letters in
    lower case) and the scan that finds the samples whose text the search text is contained in.

    The matches are exactly the samples the search condition accepts in SQL: LIKE '%text%'
    against the sample name, folder name, instrument name or family or any tag (ASCII letters
    without regard to case, other characters as they are, "%" and "_" in the text acting as
    wildcards), counting only samples that have their folder and instrument rows, as the
    condition's joins do. A text without wildcards is found by a plain substring search; a text
    with wildcards is first narrowed by its longest literal run and then judged by SQLite's own
    LIKE matching.

    The copy is built on first use from the file's rows and kept; it belongs to one file
    (identified by the file's random search token) and one value of the file's search revision,
    which triggers in the file raise on every change of searchable text by any program
    (SampleSearchRevision). Every use reads the revision on the handle and in the transaction of
    the statement that asks, so a copy of an older state is never used; a copy made inside a
    write transaction (whose changes may yet be rolled back) is used once and not kept.

    The search level's SQL reads the matches through the id source "SampleSearch"
    (SQLiteIdSource) with the search text as argument: a short list as the table IdSource,
    which SQLite starts from, and a long one through the function InIdSource, which tests each
    row of the level's own scan against a bit set. The last few texts' sets are kept with the
    copy, so the many queries of one search's levels and lists scan once.

    Threads: any thread, each on its own handle; the kept copy is swapped under a lock and
    shared read-only.
*/
struct SampleSearchText
{
    static constexpr const char* sourceName = "SampleSearch";

    /** Registers the id source; later calls do nothing. */
    static void registerSource();

    /** The samples a search text finds, and how many samples the file holds. */
    struct Found
    {
        std::shared_ptr<const std::vector<juce::int64>> ids; ///< ascending; null when the file cannot be read
        size_t numSamples = 0;
    };

    /** The samples that text finds, read on handle in its current transaction. ids is null,
        with error set, when the file cannot be read. A sample whose instrument abbreviation
        has several rows counts as matched by its instrument when any of them matches. */
    static Found find (sqlite3* handle, const juce::String& text, juce::String& error);

    /** How many times a copy was built from the file's rows (for tests of the invalidation). */
    static int getNumBuilds();
};
