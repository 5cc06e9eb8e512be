#pragma once

#include "library/database/SonivoSampleLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Optimises the library database after imports on its own thread behind a modal window
    titled "OPTIMIZING DATABASE" with a fixed status message, no progress bar and no cancel
    button.

    Lifecycle: made by the soundbank page, run once and deleted.
    Threads: run() on the task's thread while the message thread waits in the window's modal
    loop; everything else on the message thread. */
class OptimizeTask : public juce::ThreadWithProgressWindow
{
public:
    static constexpr const char* title = "OPTIMIZING DATABASE";
    static constexpr const char* statusMessage =
        "Sonivo is now analyzing the soundbank content and optimizing the library for best "
        "performance. This can take a couple of minutes, so please be patient.";

    explicit OptimizeTask (SonivoSampleLibrary& library);
    ~OptimizeTask () override;

    void run () override;

private:
    SonivoSampleLibrary& library;
};
