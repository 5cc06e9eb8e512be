#include "library/schema/DatabaseUpdateTask.h"

#include "library/schema/SchemaUpdateJob.h"

DatabaseUpdateTask::DatabaseUpdateTask (SchemaUpdateJob& jobToRun)
    : juce::ThreadWithProgressWindow ("Updating Database", true, false, 10000, {}), job (jobToRun)
{
}

void DatabaseUpdateTask::run()
{
    // There is no cancel button: the update always runs to its end, so the exit request of
    // the thread is not looked at.
    job.run ([this] (double progress) { setProgress (progress); });
}

void DatabaseUpdateTask::runModal (SchemaUpdateJob& job)
{
    DatabaseUpdateTask task (job);
    task.runThread();
}
