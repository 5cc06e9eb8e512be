#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class ChildLoad;
class SonivoSoundbank;
class FilterQuery;

/** One node of the browsable library tree: the root, the soundbank folders and samples, the
    userbank items, the Vivaro pools and the filter items.

    Items are reference counted (virtual base, so that every interface of an item shares one
    count) and always held through Ptr or Array; an item dies when its last holder lets go. An
    item knows its parent (plain pointer: the parent holds its children), its display name, its
    URL and how to obtain its children, which it reads the first time they are asked for and
    keeps. A soundbank item holds a counted reference to its soundbank, so that an item a view
    still holds stays usable after the library has reloaded its soundbank list. Items whose
    children come from the database can hand their loading to another thread (createChildLoad).

    URL: getUrlScheme() followed by the descriptions of the ancestors and the item, joined by
    "/"; computed once and kept.

    Threads: no lock. Used by one thread at a time (the message thread, or the import task's
    thread while views wait behind the progress window); the counts are atomic.
*/
class SonivoLibraryItem : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoLibraryItem>;
    using Array = juce::ReferenceCountedArray<SonivoLibraryItem>;

    enum ItemType
    {
        soundbankFolderType = 2,
        soundbankSampleType = 3,
        userbankType = 4,
        userbankFolderType = 5,
        userbankSampleType = 6,
        filterItemType = 10,
        rootType = 11,
        vivaroPoolType = 12,
        emptyItemType = 16
    };

    SonivoLibraryItem();
    ~SonivoLibraryItem() override;

    virtual juce::String getName() const = 0;
    virtual void setName (const juce::String& newName) = 0;

    /** The URL, computed on first use and never recomputed. */
    virtual juce::String getUrl();

    /** This item or the first item below it whose URL equals url; searches below an item only
        when the item's URL is a prefix of url. */
    virtual Ptr findChildByUrl (const juce::String& urlToFind);

    virtual int getItemType() const = 0;
    virtual bool isSample() const = 0;
    virtual bool containsSamples() const = 0;
    virtual Array& getChildren() = 0;
    virtual juce::int64 getId() const { return 0; }
    virtual juce::String getDescription() const = 0;
    virtual juce::String getUrlScheme() const { return "sonivo:"; }
    virtual void setParent (SonivoLibraryItem* newParent) { parent = newParent; }

    /** The query of the samples at or below the item, with the values bound to its where
        clause; every item but the filter items answers one shared empty query. */
    virtual const FilterQuery& getSampleQuery() const;

    /** Hook of the tree walk after an import; does nothing here. */
    virtual void refresh() {}

    /** The load of the children as an object that may run its database work on another thread
        (ChildLoad); null when the children are loaded or need no database work to be listed.
        The base has none. */
    virtual std::unique_ptr<ChildLoad> createChildLoad();

    /** Whether the children are in memory, so that getChildren() reads nothing; the base's
        children always are. */
    virtual bool hasLoadedChildren() const { return true; }

    SonivoLibraryItem* getParent() const noexcept { return parent; }
    SonivoSoundbank* getSoundbank() const noexcept;

protected:
    SonivoLibraryItem* parent = nullptr;
    juce::ReferenceCountedObjectPtr<SonivoSoundbank> soundbank;
    juce::String url;
    juce::String name;
};

/** Loads and keeps the children of every item reachable from item, then calls each item's
    refresh(), children before their parent. */
void refreshItemTree (SonivoLibraryItem* item);
