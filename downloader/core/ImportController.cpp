/*
 * Runs soundbank imports on a one-thread pool and brings each outcome back to the message thread.
 * A request marks its file and queues a job; the job posts its result, and importFinished then
 * updates the journal and the set before it calls the listeners. At start-up the journal left by
 * the last run is turned into new requests through the same path. The set, the listeners and the
 * weak reference are touched on the message thread, which is why they need no lock.
 */
#include "downloader/core/ImportController.h"

#include "downloader/core/App.h"
#include "downloader/core/SoundbankFileHelpers.h"

#include <algorithm>

ImportController::ImportController (App& app) : application (app) {}

// Waits for the running job, which still uses the application. A result it has already posted
// finds the weak reference empty and is dropped.
ImportController::~ImportController()
{
    listeners.clear();
    stopJobs();
}

void ImportController::importSoundbankIntoDatabase (juce::File soundbankFile)
{
    // Marked before the job is queued, so isImporting is true as soon as this returns.
    soundbanksBeingImported.insert (soundbankFile);

    juce::WeakReference<ImportController> controller (this);
    // The final true gives the job to the pool, which deletes it when it is done.
    pool.addJob (new ImportJob (application, soundbankFile,
                                [controller, soundbankFile] (const ImportResult& result)
                                {
                                    if (auto* self = controller.get())
                                        self->importFinished (soundbankFile, result);
                                }),
                 true);
}

bool ImportController::isImporting (const juce::File& soundbankFile) const
{
    return soundbanksBeingImported.count (soundbankFile) > 0;
}

void ImportController::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ImportController::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ImportController::stopJobs()
{
    pool.removeAllJobs (true, -1);
}

void ImportController::resumeInterruptedInstalls()
{
    // Without a database the journal is left as it is, so its files can still be resumed at a
    // later start.
    if (application.database == nullptr)
        return;
    InstallJournal::removeLeftoverWorkFiles (application.soundbankFolder);

    const auto installed = application.database->getSoundbanks();
    // getFiles returns a copy, so finish may shorten the journal during this loop.
    for (const auto& file : installJournal.getFiles())
    {
        // A file that has vanished gets an empty title, and so leaves the journal like one whose
        // title is unknown.
        const auto title = file.existsAsFile() ? readSoundbankTitle (file) : juce::String();
        const bool hasRows = title.isNotEmpty()
                             && std::any_of (installed->begin(), installed->end(),
                                             [&title] (const auto& entry) { return entry.title == title; });
        if (! hasRows)
        {
            installJournal.finish (file);
            continue;
        }
        juce::Logger::writeToLog ("[SoundbankDatabase] The install of " + file.getFullPathName().quoted()
                                  + " was interrupted: importing it again");
        importSoundbankIntoDatabase (file);
    }
}

void ImportController::importFinished (const juce::File& soundbankFile, const ImportResult& result)
{
    // Before the listeners hear it: the product's status then counts the file as installed.
    if (result.status != ImportResult::databaseRefused)
        installJournal.finish (soundbankFile);
    soundbanksBeingImported.erase (soundbankFile);
    listeners.call ([&] (Listener& listener) { listener.soundbankImported (soundbankFile, result); });
}

ImportJob::ImportJob (App& app, juce::File file, std::function<void (const ImportResult&)> callback)
    : juce::ThreadPoolJob ("Import soundbank"),
      application (app),
      soundbankFile (std::move (file)),
      onFinished (std::move (callback))
{
}

juce::ThreadPoolJob::JobStatus ImportJob::runJob()
{
    ImportResult result;
    if (auto* database = application.database.get())
        result = database->importSoundbank (soundbankFile);
    else
        result.result = juce::Result::fail ("The library database is not open.");

    // The callback is moved and the result copied into the message, because the pool may delete
    // this job before the message thread runs it.
    juce::MessageManager::callAsync ([callback = std::move (onFinished), result]
                                     { callback (result); });
    return jobHasFinished;
}
