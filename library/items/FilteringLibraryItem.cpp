#include "library/items/FilteringLibraryItem.h"

#include "library/filters/LibraryFilter.h"
#include "library/items/SoundbankSample.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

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
    query.columns = sampleColumns;
    query.addJoin ("Instrument", "i", "i.abbr=s.instrAbbr");
    query.addJoin ("SoundbankFolder", "sf", "s.parentId=sf.id");
    query.orderBy = "sf.url";
    appendSamplesOfQuery (query, this, children);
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
