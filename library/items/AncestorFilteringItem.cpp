#include "library/items/AncestorFilteringItem.h"

#include "library/filters/LibraryFilter.h"
#include "library/items/ChildLoad.h"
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

/** The folder's own matching samples, or its subfolders that hold some below; reads the
    folder id, the condition in force and the folder filter, and leaves the query it ran for
    the item to keep. */
class AncestorFilteringItem::Load : public ChildLoad
{
public:
    explicit Load (AncestorFilteringItem& owner) : ChildLoad (owner), item (owner), query (owner.query) {}

private:
    void load (Array& out) override
    {
        if (item.holdsSamples)
        {
            // Only the folder's own samples: a folder holding samples does not show its subfolders.
            query.columns = FilteringLibraryItem::sampleColumns;
            query.setFrom ("Sample", "s");
            query.addJoin ("Instrument", "i", "i.abbr=s.instrAbbr");
            SqlCondition where { "s.parentId=" + juce::String (item.folderId), {} };
            if (item.ancestorCondition.text.isNotEmpty())
            {
                where.text << " AND " << item.ancestorCondition.text;
                where.values = item.ancestorCondition.values;
            }
            query.setWhere (where);
            // Once each, though its abbreviation may join several instrument rows.
            query.groupBy = "s.id";
            query.orderBy = "s.name";
            appendSamplesOfQuery (query, &item, out);
        }
        else if (item.folderFilter != nullptr)
        {
            query.setWhere (item.ancestorCondition);
            item.folderFilter->collectFacets (out, &item, query);
        }
    }

    void hand (Array& loaded) override
    {
        item.children.swapWith (loaded);
        item.query = query;
        item.childrenLoaded = true;
    }

    bool itemLoadedMeanwhile() const override { return item.childrenLoaded; }

    AncestorFilteringItem& item;
    FilterQuery query;
};

std::unique_ptr<ChildLoad> AncestorFilteringItem::createChildLoad()
{
    return childrenLoaded ? nullptr : std::make_unique<Load> (*this);
}

SonivoLibraryItem::Array& AncestorFilteringItem::getChildren()
{
    ChildLoad::loadNow (*this);
    return children;
}
