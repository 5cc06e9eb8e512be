/*
 * Deletes the given soundbanks on the window's thread and stores the library's answer, so the
 * errors may be read only once run() has ended, which the modal run guarantees.
 */
#include "ui/browser/setup/RemoveSoundbanksTask.h"

RemoveSoundbanksTask::RemoveSoundbanksTask (SonivoSampleLibrary& libraryToUse,
                                            const juce::Array<juce::int64>& idsToRemove,
                                            bool shouldDeleteFiles)
    : juce::ThreadWithProgressWindow (title, false, false, 10000, {}), library (libraryToUse),
      ids (idsToRemove), deleteFiles (shouldDeleteFiles)
{
    setStatusMessage (statusMessage);
}

RemoveSoundbanksTask::~RemoveSoundbanksTask ()
{
    stopThread (10000);
}

void RemoveSoundbanksTask::run ()
{
    errors = library.deleteSoundbank (ids, deleteFiles);
}
