#pragma once

#include "controllable/api/Parameter.h"
#include "library/filters/LibraryFilterOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Switches one filter of the library's filter options on or off, or sets its value, under
    the small modal window "Applying Filters..." (no progress bar, no cancel button): the
    library's reaction to a filter change can take long.

    What run() does with the filter named by the parameter: "Show All" switches every filter
    off; a filter without a value list is toggled; with a value list, a choice index below 0
    switches it off (when on) and any other index sets that value and switches it on. Indexes
    past the value list change nothing. Every edit of the options goes through their locked
    operations, each followed by their change message.

    Lifecycle: made by the filter area for one edit, run once (runThread, which returns when
    run() has ended) and destroyed.
    Threads: constructed and started on the message thread; run() on the task's own thread
    while the message thread sits in the window's modal loop. */
class ApplyFiltersTask : public juce::ThreadWithProgressWindow
{
public:
    ApplyFiltersTask (tvnControllableAPI::Parameter::Ptr filterParameter, LibraryFilterOptions* filterOptions,
                      int choiceIndex);
    ~ApplyFiltersTask () override;

    void run () override;

    /** What run() does, on the calling thread. */
    static void apply (const tvnControllableAPI::Parameter::Ptr& parameter, LibraryFilterOptions* options,
                       int choiceIndex);

private:
    tvnControllableAPI::Parameter::Ptr parameter;
    LibraryFilterOptions* options; // not owned: the library's
    int choice;
};
