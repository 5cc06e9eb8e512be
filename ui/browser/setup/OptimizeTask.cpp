/*
 * Runs the library's blocking optimisation on the window's thread; destruction waits up to ten
 * seconds for that thread.
 */
#include "ui/browser/setup/OptimizeTask.h"

OptimizeTask::OptimizeTask (SonivoSampleLibrary& libraryToUse)
    : juce::ThreadWithProgressWindow (title, false, false, 10000, {}), library (libraryToUse)
{
    setStatusMessage (statusMessage);
}

OptimizeTask::~OptimizeTask ()
{
    stopThread (10000);
}

void OptimizeTask::run ()
{
    library.optimize ();
}
