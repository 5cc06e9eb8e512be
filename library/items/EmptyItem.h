#pragma once

#include "library/items/SonivoLibraryItem.h"

/** The placeholder row between the user-bank folder and the soundbanks: no name, no URL, no
    children. Owned by the library for its whole life. Threads: as SonivoLibraryItem. */
class EmptyItem : public SonivoLibraryItem
{
public:
    juce::String getName() const override { return {}; }
    void setName (const juce::String&) override {}
    juce::String getUrl() override { return {}; }
    int getItemType() const override { return emptyItemType; }
    bool isSample() const override { return false; }
    bool containsSamples() const override { return false; }
    Array& getChildren() override { return children; }
    juce::String getDescription() const override { return {}; }

private:
    Array children;
};
