/*
 * The walk keeps its place in members, so run() can return at a level whose children are not
 * loaded and resume at that same level when called again. A refused load leaves the current item,
 * the result and the phase as they were. The caller repeats run() until it returns null and only
 * then reads the result.
 */
#include "library/database/LibraryTreeSearch.h"

#include "library/items/ChildLoad.h"

LibraryTreeSearch::LibraryTreeSearch (SonivoLibraryItem::Ptr startItem, const juce::String& wantedUrl, bool scan)
    : start (startItem), current (startItem), url (wantedUrl), fallbackScan (scan)
{
}

bool LibraryTreeSearch::childrenReady (SonivoLibraryItem& item, const LoadsHere& loadsHere)
{
    auto load = item.createChildLoad();
    if (load == nullptr)
        return true;
    if (! loadsHere (*load))
        return false;
    load->run();
    load->adopt();
    return true;
}

SonivoLibraryItem::Ptr LibraryTreeSearch::run (const LoadsHere& loadsHere)
{
    while (phase == Phase::descending)
    {
        if (! childrenReady (*current, loadsHere))
            return current;

        SonivoLibraryItem* match = nullptr;
        for (auto* child : current->getChildren())
        {
            if (child->isSample())
                break;
            // A plain text comparison: for the URL "a/bc/x" the siblings "a/b" and "a/bc" both
            // pass, and the one listed later is taken.
            if (url.startsWith (child->getUrl()))
                match = child;
        }
        if (match != nullptr)
        {
            current = match;
            continue;
        }

        // Without any match this is the start item itself; a scan replaces it with each match it
        // finds.
        result = current;
        if (fallbackScan && current == start)
            phase = Phase::scanning; // current stays the level whose children are scanned
        else
            phase = Phase::done;
    }

    // A match without children ends the scan too: its empty level holds no further match.
    while (phase == Phase::scanning)
    {
        if (! childrenReady (*current, loadsHere))
            return current;

        SonivoLibraryItem* match = nullptr;
        for (auto* item : current->getChildren())
            if (url.contains (item->getDescription()))
            {
                match = item;
                break;
            }
        if (match == nullptr)
        {
            phase = Phase::done;
            break;
        }
        result = match;
        current = match;
    }
    return nullptr;
}
