#include "library/database/AddSoundbankTask.h"

/** Copies the import's progress into the window every 10 ms (message thread). */
class AddSoundbankTask::ProgressUpdater : public juce::Timer
{
public:
    ProgressUpdater (AddSoundbankTask& taskToUpdate, const std::atomic<double>& progressSource)
        : task (taskToUpdate), source (progressSource)
    {
    }

    ~ProgressUpdater() override { stopTimer(); }

    void timerCallback() override { task.setProgress (source.load()); }

private:
    AddSoundbankTask& task;
    const std::atomic<double>& source;
};

AddSoundbankTask::AddSoundbankTask (SonivoSampleLibrary& libraryToUse, const juce::File& archiveToImport)
    : juce::ThreadWithProgressWindow (getTitleFor (archiveToImport), true, false, 10000, {}),
      library (&libraryToUse),
      archive (archiveToImport)
{
}

AddSoundbankTask::~AddSoundbankTask()
{
    stopThread (-1);
}

juce::String AddSoundbankTask::getTitleFor (const juce::File& archive)
{
    return ("Importing: " + archive.getFileNameWithoutExtension()).toUpperCase();
}

AddSoundbankResult AddSoundbankTask::importSoundbank (SonivoSampleLibrary& library, const juce::File& archive)
{
    AddSoundbankTask task (library, archive);
    task.runThread();
    auto outcome = task.takeResult();
    return outcome.has_value() ? *outcome : AddSoundbankResult (juce::String ("The import did not finish."));
}

void AddSoundbankTask::run()
{
    // The timer is stopped (and destroyed) on this thread before the result is published;
    // juce::Timer may be started and stopped from any thread.
    auto updater = std::make_unique<ProgressUpdater> (*this, importProgress);
    updater->startTimer (10);
    auto outcome = library->addSoundbank (archive, importProgress);
    updater.reset();
    result = std::move (outcome);
}
