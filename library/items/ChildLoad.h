#pragma once

#include "library/items/SonivoLibraryItem.h"

/** The loading of one item's children, split so that its database work can run on a thread of
    its own while the item belongs to the thread that owns the tree (the message thread).

    run() reads only what the item fixed when it was made (its query, the filters below it, its
    row ids) and builds the children, parented to the item, into a list of its own; it never
    touches the item's state. adopt() then hands that list to the item on the owning thread,
    unless the item has loaded its children meanwhile (its own list stays) or the run was
    interrupted (SQLiteInterruption: the item stays unloaded and loads again when asked).

    An item's getChildren() loads through the same object, run and adopted at once, so both
    roads build the same children.

    Lifecycle: made by SonivoLibraryItem::createChildLoad on the owning thread; holds the item
    alive; run at most once; adopted or dropped, and destroyed, on the owning thread.
    Threads: run() on any thread; everything else on the owning thread.
*/
class ChildLoad
{
public:
    explicit ChildLoad (SonivoLibraryItem& item, juce::int64 expectedRows = -1);
    virtual ~ChildLoad();

    ChildLoad (const ChildLoad&) = delete;
    ChildLoad& operator= (const ChildLoad&) = delete;

    /** Reads the children; on any thread. */
    void run();

    /** Hands the children read to the item; true when the item took them. */
    bool adopt();

    /** About how many sample rows the load reads (its cost); -1 when unknown. */
    juce::int64 getExpectedRows() const noexcept { return expectedRows; }

    SonivoLibraryItem& getItem() const noexcept { return *item; }
    bool wasInterrupted() const noexcept { return interrupted; }

    /** Runs the item's load at once, when it has one (the road of getChildren). */
    static void loadNow (SonivoLibraryItem& item);

protected:
    /** Builds the children into out (any thread); reads only the item's fixed state. */
    virtual void load (SonivoLibraryItem::Array& out) = 0;

    /** Gives the list to the item (owning thread); called only when the item still has none. */
    virtual void hand (SonivoLibraryItem::Array& loaded) = 0;

    /** Whether the item has loaded its children since the load was made. */
    virtual bool itemLoadedMeanwhile() const = 0;

private:
    SonivoLibraryItem::Ptr item;
    juce::int64 expectedRows;
    SonivoLibraryItem::Array children;
    bool ran = false;
    bool interrupted = false;
};
