#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SchemaUpdateJob;

/** The progress window "Updating Database" under which the product runs the schema update:
    a progress bar, no cancel button, and the job on the window's thread at normal priority
    while the calling thread runs the window's modal loop.

    Lifecycle: made on the stack of the schema update and used once (runModal).
    Threads: runModal is called on the message thread; the job runs on the window's thread.
*/
class DatabaseUpdateTask : public juce::ThreadWithProgressWindow
{
public:
    explicit DatabaseUpdateTask (SchemaUpdateJob& jobToRun);

    void run() override;

    /** Shows the window, runs the job on its thread and returns when the job has finished. */
    static void runModal (SchemaUpdateJob& job);

private:
    SchemaUpdateJob& job;
};
