#pragma once

#include "library/items/SonivoLibraryItem.h"

/** A Vivaro pool (a named set of soundbanks the random mode draws from), or one member of a
    pool: a member is a VivaroPool item too, named after the soundbank's title and carrying the
    membership row's id. A pool's children, read on the first getChildren(), are its members in
    the order they were added; members are listed by title whether or not a soundbank of that
    title is installed.

    The children and the sample count are caches that the pool operations of the library
    empty after every change (clearCache).

    Lifecycle: created when the pool root lists its pools, or a pool lists its members; dies
    when dropped and released. Threads: no lock; used on the caller's thread.
*/
class VivaroPool : public SonivoLibraryItem
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VivaroPool>;

    VivaroPool (SonivoLibraryItem* parentItem, const juce::String& poolName, juce::int64 rowId);

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override { name = newName; }
    int getItemType() const override { return vivaroPoolType; }
    bool isSample() const override { return false; }
    bool containsSamples() const override { return true; }
    Array& getChildren() override;
    juce::int64 getId() const override { return id; }
    juce::String getDescription() const override { return getName(); }
    juce::String getUrlScheme() const override { return "vivaroPool:"; }

    /** The cached number of samples of the member soundbanks; 0 when not computed. */
    int getSampleCount() const noexcept { return sampleCount; }
    void setSampleCount (int count) noexcept { sampleCount = count; }

    /** Releases the children and forgets the sample count; the next getChildren() reads the
        rows again. */
    void clearCache();

protected:
    Array children;
    bool childrenLoaded = false;
    juce::int64 id = 0;
    int sampleCount = 0;
};

/** The parent of all pools, kept by the library (not shown under the library root): its
    children are the pools, the working pool included, in the order they were created. It has
    an empty name, no parent and id 0, so its URL is "vivaroPool:" and a pool's is
    "vivaroPool:" + its name.

    Lifecycle: lives as long as the library. Threads: as VivaroPool.
*/
class VivaroPoolRootItem : public VivaroPool
{
public:
    VivaroPoolRootItem();

    Array& getChildren() override;
};
