#pragma once

#include "library/items/SonivoLibraryItem.h"

#include <functional>

class ChildLoad;

/** The walk down the library's current tree to the deepest item under which a URL is listed,
    in steps that stop before a level whose children are not loaded yet, so that the caller can
    have them loaded elsewhere (off the message thread) and go on afterwards.

    Descending: from the start item, among the children up to the first sample, each child
    whose URL begins the wanted URL becomes the current item (the last such child of a level
    wins), until a level has none. With the fallback scan, a descent that ends where it started
    scans instead: the first child whose description occurs in the URL becomes the result, and
    the scan goes on among its children until a level has no match or the match has none.

    Lifecycle: made by the library for one search; holds the items it walks alive.
    Threads: the thread that owns the tree.
*/
class LibraryTreeSearch
{
public:
    LibraryTreeSearch (SonivoLibraryItem::Ptr start, const juce::String& url, bool fallbackScan);

    /** Whether an item's children may be loaded here and now by the load; false stops the walk. */
    using LoadsHere = std::function<bool (const ChildLoad& load)>;

    /** Walks on. Returns the item whose children must be loaded before the walk can go on
        (loadsHere refused them), or null when the walk is done. */
    SonivoLibraryItem::Ptr run (const LoadsHere& loadsHere);

    /** The item found; valid once run() returned null. */
    SonivoLibraryItem::Ptr getResult() const { return result; }

private:
    /** Whether the item's children are here; loads them when loadsHere allows it. */
    bool childrenReady (SonivoLibraryItem& item, const LoadsHere& loadsHere);

    enum class Phase
    {
        descending,
        scanning,
        done
    };

    SonivoLibraryItem::Ptr start, current, result;
    juce::String url;
    bool fallbackScan;
    Phase phase = Phase::descending;
};
