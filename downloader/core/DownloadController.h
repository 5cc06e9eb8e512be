#pragma once

#include "downloader/core/ControllerListeners.h"
#include "downloader/core/DownloadThread.h"
#include "downloader/webclient/Api.h"

#include <map>
#include <vector>

class App;

/** The queue of soundbank packages waiting to be downloaded, the download thread that works it
    off, and every package's download state and progress; also the map from soundbank title to
    downloaded soundbank file in the soundbank folder (sub-folders included, "temp" not).

    Lifecycle: the application creates the Impl after the web client facade; it adds itself to
    the facade's listeners and leaves them in its destructor, which clears the queue, stops the
    running download and waits for the thread; reports still on their way are dropped.

    Threads: every operation on the message thread; the download thread runs the folder rescan
    after each package. Listener calls always arrive on the message thread.
*/
class DownloadController
{
public:
    using Listener = DownloadControllerListener;
    using DownloadResult = ::DownloadResult;

    enum DownloadState
    {
        None = 0,
        Queued = 1,
        Downloading = 2,
        Paused = 3,
        Downloaded = 4
    };

    class Impl;
};

class DownloadController::Impl : public ProductControllerListener,
                                 public SoundbankFolderControllerListener,
                                 public Api::Listener
{
public:
    explicit Impl (App& app);
    ~Impl();

    void addListener (DownloadController::Listener* listener);
    void removeListener (DownloadController::Listener* listener);

    int getDownloadState (long long packageId);
    /** 0 to 1 (a paused package's partial file may give more); read from the work files when
        the package is not the running one. */
    float getDownloadProgress (long long packageId);
    std::map<juce::String, juce::File> getDownloadedSoundbanks() const;

    /** Appends the ids not queued yet to the tail and starts the thread. */
    void appendDownloads (std::vector<long long> packageIds);
    /** Puts the ids at the head (the last one first), stopping the running download unless it
        is one of them, and starts the thread. */
    void queueDownloads (std::vector<long long> packageIds);
    /** The caller holds queueLock. */
    void removeFromQueue (long long packageId);
    void clearQueue();
    /** Stops the running download and waits until the thread has finished it. */
    void stopDownload();

    /** Rescans the soundbank folder; also run on the download thread after every package. */
    void soundbankFolderChanged() override;
    void productsUpdated() override;
    void downloadTimedOut (long long packageId) override;

    App& app;
    juce::ListenerList<DownloadController::Listener> listeners;
    DownloadThread thread;
    juce::CriticalSection& queueLock;

private:
    void logDownloadAction (const juce::String& action, long long packageId) const;

    mutable juce::CriticalSection soundbanksLock;
    std::map<juce::String, juce::File> downloadedSoundbanks;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    JUCE_DECLARE_NON_COPYABLE (Impl)
};
