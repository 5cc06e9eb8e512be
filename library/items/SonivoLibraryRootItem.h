#pragma once

#include "library/items/SonivoLibraryItem.h"

#include <functional>

/** The top of the library tree. Its children are the library's array (the user-bank folder,
    the empty item and the soundbanks' top folders, or the filter results), which the library
    fills and owns; the root neither fills nor frees it.

    The root remembers the answer of every URL lookup, not-found answers included, until
    clearUrlCache(); repeated lookups of one URL cost one search.

    A filtered content may be pending: the library has set up its query but not run it
    (setPendingContent). The children are then read when first asked for (getChildren), or
    off the owning thread through createChildLoad, whose load the library makes.

    Lifecycle: lives as long as the library. Threads: as SonivoLibraryItem.
*/
class SonivoLibraryRootItem : public SonivoLibraryItem
{
public:
    /** children: the library's array; must outlive the root. */
    explicit SonivoLibraryRootItem (Array* children);

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override { name = newName; }
    juce::String getUrl() override { return url; }
    Ptr findChildByUrl (const juce::String& urlToFind) override;
    int getItemType() const override { return rootType; }
    bool isSample() const override { return false; }
    bool containsSamples() const override { return false; }
    Array& getChildren() override;
    juce::String getDescription() const override { return {}; }
    std::unique_ptr<ChildLoad> createChildLoad() override;
    bool hasLoadedChildren() const override { return pendingContent == nullptr; }

    virtual void clearUrlCache();

    /** The maker of the load of the pending content; an empty function: nothing pending. */
    using ContentLoadMaker = std::function<std::unique_ptr<ChildLoad>()>;
    void setPendingContent (ContentLoadMaker makeLoad) { pendingContent = std::move (makeLoad); }
    bool hasPendingContent() const noexcept { return pendingContent != nullptr; }

private:
    Array* children;
    ContentLoadMaker pendingContent;
    juce::HashMap<juce::String, Ptr> urlCache { 101 };
};
