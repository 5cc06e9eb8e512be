#pragma once

#include "library/database/SonivoSampleLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Removes soundbanks from the library (and, when asked, their archive files) on its own
    thread behind a modal window titled "REMOVING SOUNDBANKS..." with a fixed status message,
    no progress bar and no cancel button.

    Unlike a fire-and-forget removal, it keeps the library's answer: getErrors() is empty on
    success, else the failed statements and the archive files that could not be deleted, for
    the page to show.

    Lifecycle: made by the soundbank page, run once (runThread, or startThread in tests) and
    deleted. The id array belongs to the caller and must outlive the task.
    Threads: construction and getErrors on the message thread after the run; run() on the
    task's thread while the message thread waits in the window's modal loop. */
class RemoveSoundbanksTask : public juce::ThreadWithProgressWindow
{
public:
    static constexpr const char* title = "REMOVING SOUNDBANKS...";
    static constexpr const char* statusMessage =
        "Please wait while Sonivo is removing the soundbanks from your library and optimizing "
        "the database.";

    RemoveSoundbanksTask (SonivoSampleLibrary& library, const juce::Array<juce::int64>& ids,
                          bool deleteFiles);
    ~RemoveSoundbanksTask () override;

    void run () override;

    const juce::String& getErrors () const noexcept { return errors; }

private:
    SonivoSampleLibrary& library;
    const juce::Array<juce::int64>& ids;
    const bool deleteFiles;
    juce::String errors;
};
