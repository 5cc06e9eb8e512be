#pragma once

#include "library/items/FilterQuery.h"
#include "library/items/SonivoLibraryItem.h"

class LibraryFilter;
class ChildLoad;

/** How a sample list reads its rows; every plan lists the same samples in the same order. */
struct SampleListPlan
{
    /** Read the samples in one pass over the sample table instead of along the level's index:
        cheaper once a level holds a large share of the table, where a lookup per row costs
        more than reading every row. */
    bool scanSamples = false;

    /** From this many folders on, the whole folder order is read along the URL index instead
        of the listed folders being sorted by a query naming each. */
    int wholeFolderOrderFrom = 256;

    /** The plan for a level of about expectedRows rows (negative: unknown) in a sample table
        whose largest id is largestSampleId. */
    static SampleListPlan forLevel (juce::int64 expectedRows, juce::int64 largestSampleId);

    /** As forLevel, for the list of the given level query; but where SQLite reads that list
        from one covering index of the sample table, searched by the level's condition, the
        list is read along that index and never scanned: the index holds the level's rows
        only, each no wider than its table row. */
    static SampleListPlan forQuery (const FilterQuery& levelQuery, juce::int64 expectedRows,
                                    juce::int64 largestSampleId);

    /** The largest sample id of the library file, in a transaction of its own: about as many
        rows as a level over the whole library reads. */
    static juce::int64 readLargestSampleId();
};

/** One value of one filter level of the faceted library tree (a key, a tempo group, a
    soundbank, a tag ...), with its sample count shown by the browser as part of the level.

    The item keeps its own copy of the level's query, narrowed to its value, so that its
    children are either the next filter's level under this value or, below the last level, the
    matching samples ordered by folder URL. Children are built on the first getChildren() and
    kept; a content update of the library replaces the whole tree.

    The description (the item's element in its URL, by which the library finds the item again)
    is the value condition with its values shown as quoted literals, so sibling items differ;
    it is never run: the query binds the values.

    The item keeps the filters below its level as they were when it was made, so its children
    follow the chain that built it, and can be built on another thread (createChildLoad) while
    the library relinks its filters.

    Lifecycle: owned through reference counts by its parent's children and the library's
    content; the filters (not owned) live as long as the library.
    Threads: as SonivoLibraryItem; each child list runs in a transaction of its own.
*/
class FilteringLibraryItem : public SonivoLibraryItem
{
public:
    /** rows: the count of the item's level row, which picks the plan of its sample list; -1
        when unknown. below: the filters after the level's, in chain order (none: the children
        are samples). */
    FilteringLibraryItem (SonivoLibraryItem* parentItem, const juce::String& itemName, LibraryFilter* levelFilter,
                          const FilterQuery& levelQuery, bool holdsSamples, const SqlCondition& condition,
                          juce::int64 rows, const juce::Array<LibraryFilter*>& below);
    ~FilteringLibraryItem() override;

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override { name = newName; }
    int getItemType() const override { return filterItemType; }
    bool isSample() const override { return false; }
    bool containsSamples() const override { return holdsSamples; }
    Array& getChildren() override;
    juce::String getDescription() const override { return valueCondition.describe(); }
    const FilterQuery& getSampleQuery() const override { return query; }
    std::unique_ptr<ChildLoad> createChildLoad() override;
    bool hasLoadedChildren() const override { return childrenLoaded; }

    const SqlCondition& getValueCondition() const noexcept { return valueCondition; }

    /** The count of the item's level row (the samples the browser shows beside its name); -1
        when unknown. */
    juce::int64 getLevelRows() const noexcept { return levelRows; }

    /** How the sample list below this item reads its rows (asks the database for the size of
        the sample table when the level is large). */
    SampleListPlan getSampleListPlan() const;
    LibraryFilter* getFilter() const noexcept { return filter; }

    /** The filters below the item's level, in chain order; empty when its children are samples. */
    const juce::Array<LibraryFilter*>& getFiltersBelow() const noexcept { return below; }

    /** The select list of every sample list below a filter level. */
    static const juce::String sampleColumns;

private:
    class Load;

    LibraryFilter* filter;
    juce::Array<LibraryFilter*> below;
    FilterQuery query;
    Array children;
    bool childrenLoaded = false;
    bool holdsSamples;
    SqlCondition valueCondition;
    juce::int64 levelRows;
};

/** Runs a sample query in a transaction of its own and appends one SoundbankSample (parent
    the given item, no soundbank) per row. */
void appendSamplesOfQuery (const FilterQuery& query, SonivoLibraryItem* parentItem, SonivoLibraryItem::Array& out);


/** The rows of the samples that a level's narrowed query selects, unsorted: the sample columns
    (standard columns without DISTINCT) and then s.parentId, where the instrument columns are
    left to be filled from the instrument table: column 4 is 1 when the sample has no
    abbreviation. The level's joins may repeat a sample (one row per tag): the reader keeps
    the first row of each sample id. With scanSamples the sample table is read without its
    indexes (rows by id still). */
FilterQuery makeSampleListQuery (const FilterQuery& levelQuery, bool scanSamples = false);

/** Whether a level's query joins the instruments as "i" itself. */
bool joinsInstruments (const FilterQuery& query);

/** Appends the samples of a level (parent the given item, no soundbank) ordered by their
    folder's URL, as the list ordered by "sf.url" did, in three short queries: the instrument
    names, the rows unsorted, then the order of their folders; samples of one folder follow
    their ids. Each sample appears once per instrument row of its abbreviation
    (none when it has none), and samples whose folder row is missing are left out, as the
    joins with the instruments and folders left them. */
void appendSampleList (const FilterQuery& levelQuery, SonivoLibraryItem* parentItem, SonivoLibraryItem::Array& out,
                       const SampleListPlan& plan = {});
