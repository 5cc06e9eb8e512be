#pragma once

#include "library/items/SonivoLibraryItem.h"

/** A Vivaro pool (a named set of soundbanks the random mode draws from), or one member of a
    pool: a member is a VivaroPool item too, named after the soundbank's title and carrying the
    membership row's id. A pool's children, read on the first getChildren(), are its members in
    the order they were added; members are listed by title whether or not a soundbank of that
    title is installed.

    The children, the active flag and the sample count are read from the file when first asked
    for. The library's pool edits change them at once (addMember, removeMember, setMembers,
    setActive) and write the file afterwards (LibraryEditQueue); once the file holds every
    edit, the library empties the caches (clearCache) so that the next reads show the file,
    the other program's changes included. A pool or member added by an edit has the id 0 until
    then.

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

    /** Whether the pool is the active one (its row's flag, as read with the pool's list). */
    bool isActive() const noexcept { return active; }
    void setActive (bool shouldBeActive) noexcept { active = shouldBeActive; }

    /** The members' titles, in order. */
    juce::StringArray getMemberTitles();

    /** Edits of the member list (titles): an added member has the id 0; the sample count is
        forgotten. */
    void addMember (const juce::String& title);
    void removeMember (const juce::String& title);
    void setMembers (const juce::StringArray& titles);

protected:
    Array children;
    bool childrenLoaded = false;
    juce::int64 id = 0;
    int sampleCount = 0;
    bool active = false;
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

    /** Adds a pool of that name at the end (id 0, no members, not active); returns it. */
    VivaroPool* addPool (const juce::String& poolName);
    void removePool (VivaroPool* pool);
};
