#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoEngine;

/** "Export Modified": renders each selected key that holds a sample, with all its settings,
    into the export folder (SonivoEngine::renderLoopToFile), behind a progress window
    "Exporting Loops" with progress bar and cancel button. Keys without a sample and indices
    outside the engine's loops are skipped. A cancel stops before the next key; files written
    so far stay.

    Lifecycle: built by the loops view for one modal run (runThread) and destroyed after it;
    the destructor shows the first key's file in the system's file browser when that key was
    exported (also after a cancel).
    Threads: run on the task's own thread; construction and destruction on the message
    thread. */
class ExportRenderedSampleTask : public juce::ThreadWithProgressWindow
{
public:
    ExportRenderedSampleTask (SonivoEngine& engine, const juce::Array<int>& selectedLoops);
    ~ExportRenderedSampleTask () override;

    void run () override;

    juce::File getFirstExportedFile () const { return firstExportedFile; }

private:
    SonivoEngine& engine;
    const juce::Array<int> selectedLoops;
    juce::File firstExportedFile;

    JUCE_DECLARE_NON_COPYABLE (ExportRenderedSampleTask)
};
