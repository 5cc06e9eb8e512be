#include "library/items/FilteringLibraryItem.h"

#include "library/filters/LibraryFilter.h"
#include "library/items/SoundbankSample.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

const juce::String FilteringLibraryItem::sampleColumns = SoundbankSample::standardColumns;

FilteringLibraryItem::FilteringLibraryItem (SonivoLibraryItem* parentItem, const juce::String& itemName,
                                            LibraryFilter* levelFilter, const FilterQuery& levelQuery, bool samples,
                                            const SqlCondition& condition)
    : filter (levelFilter), query (levelQuery), holdsSamples (samples), valueCondition (condition)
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

SonivoLibraryItem::Array& FilteringLibraryItem::getChildren()
{
    if (childrenLoaded)
        return children;

    childrenLoaded = true; // an empty level is not asked again either
    if (filter != nullptr && filter->getNext() != nullptr)
    {
        const Ptr keepAlive (this);
        filter->getNext()->collectFacets (children, this, query);
    }
    else
    {
        listSamples();
    }
    return children;
}

void FilteringLibraryItem::listSamples()
{
    appendSampleList (query, this, children);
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

FilterQuery makeSampleListQuery (const FilterQuery& levelQuery)
{
    FilterQuery ids (levelQuery);
    ids.columns = "s.id";
    ids.groupBy = {};
    ids.orderBy = {};

    FilterQuery list;
    list.columns = SoundbankSample::standardColumns.fromFirstOccurrenceOf ("DISTINCT ", false, false) + ", s.parentId";
    list.setFrom ("Sample", "s");
    list.addJoin ("Instrument", "i", "i.abbr=s.instrAbbr");
    list.setWhere ({ "s.id IN (" + ids.build() + ")", ids.whereValues });
    return list;
}

void appendSampleList (const FilterQuery& levelQuery, SonivoLibraryItem* parentItem, SonivoLibraryItem::Array& out)
{
    struct Listed
    {
        SonivoLibraryItem::Ptr item;
        juce::int64 folderId;
        int rank;
    };
    std::vector<Listed> listed;
    std::vector<juce::int64> folderIds;
    std::unordered_set<juce::int64> seenFolders;

    SQLiteTransaction transaction;
    {
        const auto query = makeSampleListQuery (levelQuery);
        SQLiteStatement statement (transaction, query.build());
        query.bindTo (statement);
        statement.next();

        auto& row = statement.getResult();
        while (row.moveNext())
        {
            const auto folderId = row.getInt64 (12);
            listed.push_back ({ new SoundbankSample (row.getText (0), row, nullptr, parentItem), folderId, -1 });
            if (seenFolders.insert (folderId).second)
                folderIds.push_back (folderId);
        }
    }

    if (! listed.empty())
    {
        // Folder ids come from the database: written as numbers.
        juce::StringArray idTexts;
        for (auto id : folderIds)
            idTexts.add (juce::String (id));

        std::unordered_map<juce::int64, int> ranks;
        SQLiteStatement folders (transaction, "SELECT id FROM SoundbankFolder WHERE id IN (" + idTexts.joinIntoString (",")
                                                  + ") ORDER BY url");
        folders.next();
        auto& row = folders.getResult();
        while (row.moveNext())
            ranks.emplace (row.getInt64 (0), (int) ranks.size());

        for (auto& entry : listed)
        {
            const auto found = ranks.find (entry.folderId);
            entry.rank = found != ranks.end() ? found->second : -1;
        }
        std::stable_sort (listed.begin(), listed.end(), [] (const Listed& a, const Listed& b) { return a.rank < b.rank; });
    }
    transaction.end();

    out.ensureStorageAllocated (out.size() + (int) listed.size());
    for (auto& entry : listed)
        if (entry.rank >= 0)
            out.add (entry.item);
}
