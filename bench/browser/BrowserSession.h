#pragma once

#include "library/database/SonivoLibraryDatabase.h"
#include "ui/browser/BrowserListArea.h"

#include <functional>
#include <memory>

namespace sonivo::bench
{
/** What one user action cost: the wall-clock time from the action to its column laid out and
    painted, and the longest stretch the message thread was held meanwhile. */
struct ActionCost
{
    double wallMs = 0.0;
    double heldMs = 0.0;
    int rows = 0; ///< rows of the last column afterwards
};

/** The browser as the player shows it, over a library opened the way a plug-in instance opens
    it: the library object with its soundbank list, and the list area with its folder columns,
    bound to the library and laid out at 1000 x 600 pixels.

    act() runs a user action (a click, a filter applied, a search committed) on the message
    thread and then runs the message loop until the columns have settled: nothing loading and
    nothing changed for a while. The wall time ends at the last change, plus the painting of the
    last column; the hold is the longest single call into the message loop (or the action
    itself), an upper bound of the longest message handled.

    Lifecycle: one per opened library. Threads: message thread only. */
class BrowserSession
{
public:
    BrowserSession ();
    ~BrowserSession ();

    ActionCost act (const std::function<void ()>& action);

    /** Clicks the row of the column as the list box does on a plain click. */
    void click (int column, int row);

    /** The row of the column whose item holds the most samples (a filter level's count), or
        the row named name when given; -1 when there is none. */
    int pickRow (int column, const juce::String& name = {});

    SonivoLibraryDatabase& getLibrary () { return *library; }
    BrowserFolderContainer& getContainer () { return listArea->getContainer (); }

    /** How long construction and the first layout of the root column took (message thread). */
    double getOpenMs () const noexcept { return openMs; }

    /** How long after the start of the opening the library's warm-up ended (its own thread). */
    double getWarmUpMs () const noexcept { return warmUpMs; }

    /** Milliseconds since the epoch of a steady clock. */
    static double now ();

private:
    struct Shape;
    Shape shape ();
    bool busy ();

    struct Host;
    struct Areas;
    std::unique_ptr<Host> host;
    std::unique_ptr<Areas> areas;
    std::unique_ptr<SonivoLibraryDatabase> library;
    std::unique_ptr<BrowserListArea> listArea;
    double openMs = 0.0;
    double warmUpMs = 0.0;
};
} // namespace sonivo::bench
