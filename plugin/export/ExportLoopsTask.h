#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoEngine;
class SonivoLoop;

/** What "Export Original" and "Export Modified" share: one file for each selected key that
    holds a sample, written by exportLoop, behind a progress window "Exporting Loops" with
    progress bar and cancel button. Keys without a sample and indices outside the engine's
    loops are skipped. A cancel stops before the next key; files written so far stay.

    Lifecycle: built by the loops view for one modal run (runThread) and destroyed after it;
    the destructor shows the first key's file in the system's file browser when that key was
    exported (also after a cancel).
    Threads: run and exportLoop on the task's own thread; construction and destruction on the
    message thread. */
class ExportLoopsTask : public juce::ThreadWithProgressWindow
{
public:
    ~ExportLoopsTask () override;

    void run () final;
    juce::File getFirstExportedFile () const { return firstExportedFile; }

protected:
    ExportLoopsTask (SonivoEngine& engine, const juce::Array<int>& selectedLoops);

    /** Writes the file of one loop that holds a sample; the file written, or none. */
    virtual juce::File exportLoop (SonivoLoop& loop) = 0;

    SonivoEngine& engine;

private:
    const juce::Array<int> selectedLoops;
    juce::File firstExportedFile;

    JUCE_DECLARE_NON_COPYABLE (ExportLoopsTask)
};
