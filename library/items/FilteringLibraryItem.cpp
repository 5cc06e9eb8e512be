#include "library/items/FilteringLibraryItem.h"

#include "library/filters/LibraryFilter.h"
#include "library/items/ChildLoad.h"
#include "library/items/SoundbankSample.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

const juce::String FilteringLibraryItem::sampleColumns = SoundbankSample::standardColumns;

FilteringLibraryItem::FilteringLibraryItem (SonivoLibraryItem* parentItem, const juce::String& itemName,
                                            LibraryFilter* levelFilter, const FilterQuery& levelQuery, bool samples,
                                            const SqlCondition& condition, juce::int64 rows,
                                            const juce::Array<LibraryFilter*>& filtersBelow)
    : filter (levelFilter),
      below (filtersBelow),
      query (levelQuery),
      holdsSamples (samples),
      valueCondition (condition),
      levelRows (rows)
{
    parent = parentItem;
    name = itemName;

    // Narrow the level's query to this value: the value condition comes first, so its values
    // are bound before those of the conditions above.
    query.groupBy = {};
    SqlCondition narrowed { valueCondition.text, valueCondition.values };
    if (query.where.isNotEmpty())
    {
        narrowed.text << " AND " << query.where;
        narrowed.values.addArray (query.whereValues);
    }
    else
    {
        narrowed.text << " ";
    }
    query.setWhere (narrowed);
}

FilteringLibraryItem::~FilteringLibraryItem() = default;

namespace
{
/** Below this many rows a list reads along the level's index whatever the table's size. */
constexpr juce::int64 smallestScannedList = 2000;
} // namespace

/** The next level under the item's value, or its samples, from copies of the item's query and
    filters taken when the load was made; the next level's completed query goes back to the
    item with the children, as a level built in place would leave it. */
class FilteringLibraryItem::Load : public ChildLoad
{
public:
    explicit Load (FilteringLibraryItem& owner)
        : ChildLoad (owner, owner.levelRows), item (owner), query (owner.query), below (owner.below)
    {
    }

private:
    void load (Array& out) override
    {
        if (! below.isEmpty())
        {
            auto* level = below.removeAndReturn (0);
            level->collectLevel (out, &item, query, below);
            completedLevel = true;
        }
        else
        {
            const auto largestId = getExpectedRows() >= smallestScannedList ? SampleListPlan::readLargestSampleId() : juce::int64 (0);
            appendSampleList (query, &item, out, SampleListPlan::forQuery (query, getExpectedRows(), largestId));
        }
    }

    void hand (Array& loaded) override
    {
        item.children.swapWith (loaded);
        item.childrenLoaded = true; // an empty level is not asked again either
        if (completedLevel)
            item.query = query;
    }

    bool itemLoadedMeanwhile() const override { return item.childrenLoaded; }

    FilteringLibraryItem& item;
    FilterQuery query;
    juce::Array<LibraryFilter*> below;
    bool completedLevel = false;
};

std::unique_ptr<ChildLoad> FilteringLibraryItem::createChildLoad()
{
    return childrenLoaded ? nullptr : std::make_unique<Load> (*this);
}

SonivoLibraryItem::Array& FilteringLibraryItem::getChildren()
{
    ChildLoad::loadNow (*this);
    return children;
}


SampleListPlan SampleListPlan::forLevel (juce::int64 expectedRows, juce::int64 largestSampleId)
{
    // A row found along an index costs a lookup in the table, about five times what reading a
    // row costs in a pass over the table (ids stand in for the row count: max(id) needs no
    // count of the rows).
    SampleListPlan plan;
    plan.scanSamples = expectedRows >= smallestScannedList && expectedRows * 4 >= largestSampleId;
    return plan;
}

namespace
{
/** Whether SQLite would read the sample table of a list query through a covering index
    searched by the query's condition, so that no table row is read. */
bool searchesCoveringSampleIndex (const FilterQuery& list)
{
    bool covering = false;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "EXPLAIN QUERY PLAN " + list.build());
        list.bindTo (statement);
        statement.next();
        auto& row = statement.getResult();
        while (row.moveNext())
            covering = covering || row.getText (3).startsWith ("SEARCH s USING COVERING INDEX");
    }
    transaction.end();
    return covering;
}
} // namespace

SampleListPlan SampleListPlan::forQuery (const FilterQuery& levelQuery, juce::int64 expectedRows,
                                         juce::int64 largestSampleId)
{
    auto plan = forLevel (expectedRows, largestSampleId);
    if (plan.scanSamples && searchesCoveringSampleIndex (makeSampleListQuery (levelQuery)))
        plan.scanSamples = false;
    return plan;
}

juce::int64 SampleListPlan::readLargestSampleId()
{
    juce::int64 largest = 0;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "SELECT max(id) FROM Sample");
        statement.next();
        if (statement.getResult().moveNext())
            largest = statement.getResult().getInt64 (0);
    }
    transaction.end();
    return largest;
}

SampleListPlan FilteringLibraryItem::getSampleListPlan() const
{
    const auto largestId = levelRows >= smallestScannedList ? SampleListPlan::readLargestSampleId() : juce::int64 (0);
    return SampleListPlan::forQuery (query, levelRows, largestId);
}

void appendSamplesOfQuery (const FilterQuery& query, SonivoLibraryItem* parentItem, SonivoLibraryItem::Array& out)
{
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, query.build());
        query.bindTo (statement);
        statement.next();

        auto& row = statement.getResult();
        while (row.moveNext())
            out.add (new SoundbankSample (row.getText (0), row, nullptr, parentItem));
    }
    transaction.end();
}

bool joinsInstruments (const FilterQuery& query)
{
    return query.joinedTables.getAllKeys().contains ("Instrument", true)
           && query.joinedTables.getValue ("Instrument", {}) == "i";
}

FilterQuery makeSampleListQuery (const FilterQuery& levelQuery, bool scanSamples)
{
    // The level's own joins and condition, run straight: a sample repeated by a join (one row
    // per tag) is skipped by its reader, which costs less than a sub-select of ids or DISTINCT
    // over whole rows. Unless the level joins the instruments itself (its condition may pick
    // one of several rows of an abbreviation), their names are not joined: they come from the
    // instrument table, read once per list, instead of a lookup per row, and column 4 tells a
    // missing abbreviation from an empty one.
    FilterQuery list (levelQuery);
    list.columns = joinsInstruments (levelQuery)
                       ? "s.name, s.id, s.url, s.instrAbbr, i.family, i.name, i.shortName, s.key, s.bpm, s.folderType, "
                         "s.sampleType, s.soundbankId, s.parentId"
                       : "s.name, s.id, s.url, s.instrAbbr, s.instrAbbr IS NULL, NULL, NULL, s.key, s.bpm, s.folderType, "
                         "s.sampleType, s.soundbankId, s.parentId";
    list.groupBy = {};
    list.orderBy = {};
    if (scanSamples && list.from == "Sample s")
        list.from = "Sample s NOT INDEXED";
    return list;
}

namespace
{
struct InstrumentNames
{
    juce::String family, name, shortName;
};

using InstrumentsByAbbreviation = std::map<juce::String, std::vector<InstrumentNames>>;

/** Every instrument row by abbreviation, in row order: a sample whose abbreviation has no row
    is not listed, one whose abbreviation has several rows is listed once, with the first. */
InstrumentsByAbbreviation readInstruments (SQLiteTransaction& transaction)
{
    InstrumentsByAbbreviation instruments;
    SQLiteStatement statement (transaction, "SELECT abbr, family, name, shortName FROM Instrument WHERE abbr IS NOT NULL ORDER BY rowid");
    statement.next();
    auto& row = statement.getResult();
    while (row.moveNext())
        instruments[row.getText (0)].push_back ({ row.getText (1), row.getText (2), row.getText (3) });
    return instruments;
}
} // namespace

void appendSampleList (const FilterQuery& levelQuery, SonivoLibraryItem* parentItem, SonivoLibraryItem::Array& out,
                       const SampleListPlan& plan)
{
    struct Listed
    {
        SonivoLibraryItem::Ptr item;
        juce::int64 id;
        juce::int64 folderId;
        int rank;
    };
    std::vector<Listed> listed;
    std::vector<juce::int64> folderIds;
    std::unordered_set<juce::int64> seenFolders, seenSamples;

    SQLiteTransaction transaction;
    {
        const bool joined = joinsInstruments (levelQuery);
        const auto instruments = joined ? InstrumentsByAbbreviation() : readInstruments (transaction);

        // Only a join can repeat a sample; the rows of the sample table alone are each listed once.
        const bool repeatsSamples = levelQuery.joins.isNotEmpty() || levelQuery.from != "Sample s";
        // The rows of a folder mostly come together: the sets are asked only when the folder changes.
        juce::int64 lastFolder = 0;
        bool anyFolder = false;

        const auto query = makeSampleListQuery (levelQuery, plan.scanSamples);
        SQLiteStatement statement (transaction, query.build());
        query.bindTo (statement);
        statement.next();

        auto& row = statement.getResult();
        while (row.moveNext())
        {
            const auto folderId = row.getInt64 (12);
            if (joined)
            {
                // Once per list: the rows of an abbreviation that the level's condition keeps
                // (two alike rows, or rows of families the level does not tell apart) show one sample.
                if (! seenSamples.insert (row.getInt64 (1)).second)
                    continue;
                auto* sample = new SoundbankSample (row.getText (0), row, nullptr, parentItem);
                listed.push_back ({ sample, sample->id, folderId, -1 });
            }
            else
            {
                if (row.getInt (4) != 0 || (repeatsSamples && ! seenSamples.insert (row.getInt64 (1)).second))
                    continue;
                const auto found = instruments.find (row.getText (3));
                if (found == instruments.end())
                    continue;

                // Listed once, named by the abbreviation's first instrument row.
                const auto& instrument = found->second.front();
                auto* sample = new SoundbankSample (row.getText (0), row, nullptr, parentItem);
                sample->family = instrument.family;
                sample->instrumentName = instrument.name;
                sample->shortName = instrument.shortName;
                listed.push_back ({ sample, sample->id, folderId, -1 });
            }
            if ((! anyFolder || folderId != lastFolder) && seenFolders.insert (folderId).second)
                folderIds.push_back (folderId);
            lastFolder = folderId;
            anyFolder = true;
        }
    }

    if (! listed.empty())
    {
        std::unordered_map<juce::int64, int> ranks;
        const bool wholeOrder = (int) folderIds.size() >= plan.wholeFolderOrderFrom;
        juce::String sql ("SELECT id FROM SoundbankFolder ORDER BY url");
        if (! wholeOrder)
        {
            // Folder ids come from the database: written as numbers.
            juce::StringArray idTexts;
            for (auto id : folderIds)
                idTexts.add (juce::String (id));
            sql = "SELECT id FROM SoundbankFolder WHERE id IN (" + idTexts.joinIntoString (",") + ") ORDER BY url";
        }
        SQLiteStatement folders (transaction, sql);
        folders.next();
        auto& row = folders.getResult();
        while (row.moveNext())
        {
            const auto id = row.getInt64 (0);
            if (! wholeOrder || seenFolders.count (id) != 0)
                ranks.emplace (id, (int) ranks.size());
        }

        for (size_t i = 0; i < listed.size(); ++i)
        {
            auto& entry = listed[i];
            if (i > 0 && entry.folderId == listed[i - 1].folderId)
            {
                entry.rank = listed[i - 1].rank;
                continue;
            }
            const auto found = ranks.find (entry.folderId);
            entry.rank = found != ranks.end() ? found->second : -1;
        }
        // Within a folder by id, whatever plan the rows came in: the same list every time.
        std::stable_sort (listed.begin(), listed.end(),
                          [] (const Listed& a, const Listed& b)
                          {
                              return a.rank != b.rank ? a.rank < b.rank : a.id < b.id;
                          });
    }
    transaction.end();

    out.ensureStorageAllocated (out.size() + (int) listed.size());
    for (auto& entry : listed)
        if (entry.rank >= 0)
            out.add (entry.item);
}
