#pragma once

#include "library/items/FilterQuery.h"
#include "library/items/SonivoLibraryItem.h"

class LibraryFilter;

/** One soundbank folder of the folder level of the faceted tree ("Library Content"): a folder
    that holds a sample matching the filter conditions somewhere below it.

    Its children are built on the first getChildren() and kept: the folder's own matching
    samples, ordered by name, when it holds any directly (its subfolders are then not shown);
    otherwise its subfolders that hold matching samples at some depth, built by the folder
    filter.

    Lifecycle: owned through reference counts like every item; the folder filter (not owned)
    lives as long as the library.
    Threads: as SonivoLibraryItem; each child list runs in a transaction of its own, also on
    another thread (createChildLoad).
*/
class AncestorFilteringItem : public SonivoLibraryItem
{
public:
    AncestorFilteringItem (SonivoLibraryItem* parentItem, const juce::String& folderName, juce::int64 folderRowId,
                           LibraryFilter* filter, const SqlCondition& conditionInForce, bool holdsSamples);
    ~AncestorFilteringItem() override;

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override { name = newName; }
    int getItemType() const override { return filterItemType; }
    bool isSample() const override { return false; }
    bool containsSamples() const override { return holdsSamples; }
    Array& getChildren() override;
    juce::int64 getId() const override { return folderId; }
    juce::String getDescription() const override { return description; }
    const FilterQuery& getSampleQuery() const override { return query; }
    std::unique_ptr<ChildLoad> createChildLoad() override;
    bool hasLoadedChildren() const override { return childrenLoaded; }

    const SqlCondition& getAncestorCondition() const noexcept { return ancestorCondition; }

private:
    class Load;

    juce::int64 folderId;
    FilterQuery query;
    LibraryFilter* folderFilter;
    SqlCondition ancestorCondition;
    Array children;
    bool childrenLoaded = false;
    bool holdsSamples;
    juce::String description;
};
