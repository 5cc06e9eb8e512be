#pragma once

#include "library/items/SonivoLibraryItem.h"

/** The top of the library tree. Its children are the library's array (the user-bank folder,
    the empty item and the soundbanks' top folders, or the filter results), which the library
    fills and owns; the root neither fills nor frees it.

    The root remembers the answer of every URL lookup, not-found answers included, until
    clearUrlCache(); repeated lookups of one URL cost one search.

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
    Array& getChildren() override { return *children; }
    juce::String getDescription() const override { return {}; }

    virtual void clearUrlCache();

private:
    Array* children;
    juce::HashMap<juce::String, Ptr> urlCache { 101 };
};
