#pragma once

#include "library/items/ChildLoad.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Runs the child loads of the browser's columns on a thread of its own, so that a large level
    never holds the message thread: one load at a time, the newest wins.

    start() hands a load over with what to do once its item took the children; a load started
    while another is queued or running cancels that one: its statements are interrupted
    (SQLiteInterruption), its children dropped and its completion never called. When a load
    has run, the message thread lets the item adopt the children and then calls the completion.
    Every load object is destroyed on the message thread.

    Lifecycle: made by the folder container and destroyed with it; the destructor cancels the
    load in hand and waits for the thread to stop. Completions still queued then find the
    loader gone and only drop their load.
    Threads: everything is called on the message thread; the loads run on the loader's thread.
*/
class ColumnLoader
{
public:
    using Completion = std::function<void (SonivoLibraryItem& item)>;

    ColumnLoader ();
    ~ColumnLoader ();

    ColumnLoader (const ColumnLoader&) = delete;
    ColumnLoader& operator= (const ColumnLoader&) = delete;

    /** Runs the load on the loader's thread, cancelling the one in hand. */
    void start (std::unique_ptr<ChildLoad> load, Completion completion);

    /** Cancels the load in hand, if any. */
    void cancel ();

    /** The item of the load in hand (queued, running, or run and not yet adopted), or null. */
    SonivoLibraryItem* getLoadingItem () const noexcept { return loadingItem.get (); }

    bool isLoading () const noexcept { return loadingItem != nullptr; }

private:
    struct Job;
    class Worker;

    void finished (std::shared_ptr<Job> job);

    std::unique_ptr<Worker> worker;
    std::shared_ptr<Job> current;
    SonivoLibraryItem::Ptr loadingItem;
    std::shared_ptr<ColumnLoader*> self; // cleared by the destructor; completions ask it
};
