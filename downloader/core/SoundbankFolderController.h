#pragma once

#include "downloader/core/ControllerListeners.h"

#include <juce_events/juce_events.h>

class App;

/** Switches the application to a soundbank folder (the folder into which packages are unpacked
    and to which the library refers by full path) and tells its listeners.

    The public operations forward to the Impl, which holds the state and the pool on which the
    soundbank move runs.

    Lifecycle: owned by the application object. stopJobs() (called by the application before it
    closes the database) waits for a running job to end.
    Threads: message thread only; the listener list has no lock.
*/
class SoundbankFolderController
{
public:
    using Listener = SoundbankFolderControllerListener;

    class Impl;

    explicit SoundbankFolderController (App& app);
    ~SoundbankFolderController();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Makes the folder the application's soundbank folder: when it differs from the current
        one, logs "[SoundbankFolderController] Using soundbank folder \"<path>\"", stores it
        in "soundbankFolder" and tells every listener soundbankFolderChanged. */
    void setSoundbankFolder (const juce::File& folder);

    /** Drops queued jobs and waits, without a time limit, for the running one to end. */
    void stopJobs();

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};

class SoundbankFolderController::Impl
{
public:
    explicit Impl (App& app);
    ~Impl();

    void setSoundbankFolder (const juce::File& folder);
    void stopJobs();

    App& application;
    juce::ThreadPool pool { 1 };
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
};
