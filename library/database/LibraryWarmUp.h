#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Reads every page of the library file once, on a thread of its own, through the two open
    handles that the next transactions of the process will borrow, so that the first clicks in
    a library just opened find the file's pages mapped into their handles instead of faulting
    each one in on the message thread.

    Each table and index of the file is counted along its own b-tree (which touches every page
    of it); every count runs as a statement of its own, so a writer waits at most for one. The
    two handles are then marked warm: the pool lends them before any other. Last, the search's
    copy of the searchable text (SampleSearchText) is built, so that the first search does not
    read every sample's text on the message thread.

    Lifecycle: owned by the library, which starts it whenever it has loaded its soundbank list
    (when it opens, after imports and removals); the destructor stops a run in progress and
    waits for the thread.
    Threads: start(), isRunning() and the destructor on any one thread at a time; the reads on
    the warm-up's own thread.
*/
class LibraryWarmUp : private juce::Thread
{
public:
    LibraryWarmUp();
    ~LibraryWarmUp() override;

    /** Warms the handles of the file at the default path, unless a run is in progress. */
    void start();

    /** Whether a run is in progress. */
    bool isRunning() const { return isThreadRunning(); }

    /** How long the last finished run took, in milliseconds; -1 before the first. */
    double getLastRunMs() const noexcept { return lastRunMs.load(); }

    static constexpr int numHandles = 2;

private:
    void run() override;

    juce::String path;
    std::atomic<bool> stopping { false };
    std::atomic<double> lastRunMs { -1.0 };
};
