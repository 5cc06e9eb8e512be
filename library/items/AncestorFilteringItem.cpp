#include "library/items/AncestorFilteringItem.h"

#include "library/filters/LibraryFilter.h"
#include "library/items/FilteringLibraryItem.h"

AncestorFilteringItem::AncestorFilteringItem (SonivoLibraryItem* parentItem, const juce::String& folderName,
                                              juce::int64 folderRowId, LibraryFilter* filter,
                                              const SqlCondition& conditionInForce, bool samples)
    : folderId (folderRowId),
      folderFilter (filter),
      ancestorCondition (conditionInForce),
      holdsSamples (samples),
      description (folderName)
{
    parent = parentItem;
    name = folderName;
}

AncestorFilteringItem::~AncestorFilteringItem() = default;

SonivoLibraryItem::Array& AncestorFilteringItem::getChildren()
{
    if (childrenLoaded)
        return children;
    childrenLoaded = true;

    if (holdsSamples)
    {
        // Only the folder's own samples: a folder holding samples does not show its subfolders.
        query.columns = FilteringLibraryItem::sampleColumns;
        query.setFrom ("Sample", "s");
        query.addJoin ("Instrument", "i", "i.abbr=s.instrAbbr");
        SqlCondition where { "s.parentId=" + juce::String (folderId), {} };
        if (ancestorCondition.text.isNotEmpty())
        {
            where.text << " AND " << ancestorCondition.text;
            where.values = ancestorCondition.values;
        }
        query.setWhere (where);
        // Once each, though its abbreviation may join several instrument rows.
        query.groupBy = "s.id";
        query.orderBy = "s.name";
        appendSamplesOfQuery (query, this, children);
    }
    else if (folderFilter != nullptr)
    {
        query.setWhere (ancestorCondition);
        const Ptr keepAlive (this);
        folderFilter->collectFacets (children, this, query);
    }
    return children;
}
