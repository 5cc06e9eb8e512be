#pragma once

#include "library/filters/LibraryFilter.h"
#include "library/filters/SampleSearchText.h"

/*  The filters that make no level of their own: each only narrows the samples of every level
    by its condition and hands the level to the next filter of the chain. Their value fields
    are set by the library's chain assembly from the filter options.
    Lifecycle and threads: as LibraryFilter.
*/

/** Construction kits (folder type 1) or production packs (folder type 2). */
class LibraryFilterConstrKit : public LibraryFilter
{
public:
    bool hasFacets() const override { return false; }
    SqlCondition getCondition() const override;

    bool productionPacks = false;
};

/** Samples rated at least minimumRating. */
class LibraryFilterFavorites : public LibraryFilter
{
public:
    bool hasFacets() const override { return false; }
    SqlCondition getCondition() const override;

    int minimumRating = 0;
};

/** Mixes (type 1), single hits (type 3) or, with neither flag, loops (type 2). */
class LibraryFilterSampleType : public LibraryFilter
{
public:
    bool hasFacets() const override { return false; }
    SqlCondition getCondition() const override;

    bool mixes = false;
    bool singles = false;
};

/** One sample, by id: used to find where a sample sits in the filtered tree. */
class LibraryFilterContainsSample : public LibraryFilter
{
public:
    bool hasFacets() const override { return false; }
    SqlCondition getCondition() const override;

    juce::int64 sampleId = 0;
};

/** Samples whose name, folder name, instrument name or family, or one of whose tags, contains
    the text (SQLite's LIKE: without regard to ASCII case; "%" and "_" in the text act as
    wildcards). The pattern is bound, never written into the SQL.

    With useTextCopy set (the library sets it when the file keeps a search revision,
    SampleSearchRevision), the matching samples come from the process's copy of the searchable
    text (SampleSearchText), which finds exactly the samples the LIKE condition accepts, read in
    SQL through the id source "SampleSearch": as a list when few samples match, else by testing
    each row of the level's scan against the set (InIdSource). A sample matches once, by any instrument row of its abbreviation: the rows are
    asked in a sub-select, never joined, so no sample is listed twice.

    Otherwise, with useIndex set (the file holds the search index, SampleSearchIndex), a text
    with a run of three or more characters between wildcards first narrows the samples to the
    candidates the index and the small folder and instrument tables give; the same LIKE
    condition then judges each candidate, so the result is unchanged. Shorter texts, and files
    without either, use the LIKE condition alone. */
class LibraryFilterSearch : public LibraryFilter
{
public:
    bool hasFacets() const override { return false; }
    void prepareQuery (FilterQuery& query) override;
    SqlCondition getCondition() const override;

    /** The full-text query that every sample containing the text matches (each literal run of
        three or more characters as a quoted phrase, joined by AND); empty when the text has no
        such run. */
    static juce::String getIndexQuery (const juce::String& searchText);

    /** The abbreviations with rows that LIKE '%text%' judges differently by name and family. */
    static juce::StringArray getSplitAbbreviations (const juce::String& searchText);

    juce::String text;
    bool useIndex = false;
    bool useTextCopy = false;

private:
    SqlCondition getLikeCondition() const;

    /** How many samples the text finds and how many the file holds, now. */
    static std::pair<size_t, size_t> countMatches (const juce::String& searchText);
};
