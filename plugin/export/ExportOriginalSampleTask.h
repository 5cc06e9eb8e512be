#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoEngine;
class SonivoSampleLibrary;

/** "Export Original": copies the sample file of each selected key that holds a sample, as
    the library stores it and without any loop setting, into the export folder
    (LoopFileExport::exportSourceSampleFile), behind a progress window "Exporting Loops" with
    progress bar and cancel button. Keys without a sample and indices outside the engine's
    loops are skipped. A cancel stops before the next key; files written so far stay.

    Lifecycle: built by the loops view for one modal run (runThread) and destroyed after it;
    the destructor shows the first key's file in the system's file browser when that key was
    exported (also after a cancel).
    Threads: run on the task's own thread; construction and destruction on the message
    thread. */
class ExportOriginalSampleTask : public juce::ThreadWithProgressWindow
{
public:
    ExportOriginalSampleTask (SonivoEngine& engine, SonivoSampleLibrary* library,
                              const juce::Array<int>& selectedLoops);
    ~ExportOriginalSampleTask () override;

    void run () override;

    juce::File getFirstExportedFile () const { return firstExportedFile; }

private:
    SonivoEngine& engine;
    SonivoSampleLibrary* const library;
    const juce::Array<int> selectedLoops;
    juce::File firstExportedFile;

    JUCE_DECLARE_NON_COPYABLE (ExportOriginalSampleTask)
};
