#pragma once

#include "downloader/core/ControllerListeners.h"
#include "downloader/core/InstallJournal.h"
#include "downloader/core/SoundbankDatabase.h"

#include <juce_events/juce_events.h>

#include <set>

class App;

/** Enters downloaded soundbank archives into the library database, one at a time, on a worker
    thread of its own, and tells its listeners the outcome of every request.

    A request puts the archive into the set of archives being imported and queues an ImportJob
    (a new job for every request, even for an archive already queued). The job imports through
    the application's SoundbankDatabase on the pool thread and posts the result to the message
    thread, where the archive first leaves the set (so isImporting is already false for
    listeners) and then every listener hears soundbankImported.

    It keeps the install journal: the soundbank files that were installed and whose import has
    not ended. A finished import takes its file out of the journal (but for one the database
    refused, which the next start tries again), and resumeInterruptedInstalls, at start-up,
    imports again what a killed process left in it.

    Lifecycle: owned by the application object. stopJobs() (called by the application before it
    closes the database) drops queued requests and waits for the running import to end; a result
    posted for a controller that is gone is dropped.

    Threads: everything but the job runs on the message thread; the set and the listener list
    have no lock.
*/
class ImportController
{
public:
    using Listener = ImportControllerListener;

    explicit ImportController (App& app);
    ~ImportController();

    void importSoundbankIntoDatabase (juce::File soundbankFile);
    bool isImporting (const juce::File& soundbankFile) const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Drops queued imports and waits, without a time limit, for the running one to end. */
    void stopJobs();

    /** The files installed whose import has not ended; the download thread records into it. */
    InstallJournal& getInstallJournal() { return installJournal; }

    /** Start-up, with the library open and the soundbank folder set, before any download:
        removes the files an interrupted unpacking left in the soundbank folder, and imports
        again each file of the journal whose title the library holds (its rows may be those of
        the version it replaced). A file whose title the library does not hold leaves the
        journal: its product shows it as not imported. */
    void resumeInterruptedInstalls();

private:
    void importFinished (const juce::File& soundbankFile, const ImportResult& result);

    App& application;
    InstallJournal installJournal { InstallJournal::getDefaultFile() };
    std::set<juce::File> soundbanksBeingImported;
    juce::ThreadPool pool { 1 };
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ImportController)
    JUCE_DECLARE_NON_COPYABLE (ImportController)
};

/** Imports one archive on the import pool and posts the result to the message thread. It does
    not look at the pool's stop request: an import is one database transaction that is not cut
    short. */
class ImportJob : public juce::ThreadPoolJob
{
public:
    ImportJob (App& app, juce::File soundbankFile, std::function<void (const ImportResult&)> onFinished);

    JobStatus runJob() override;

private:
    App& application;
    juce::File soundbankFile;
    std::function<void (const ImportResult&)> onFinished;
};
