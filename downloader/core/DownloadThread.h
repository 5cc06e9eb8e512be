#pragma once

#include "downloader/core/ControllerListeners.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <set>
#include <vector>

class App;

/** The one worker thread of the download road: takes the queued package ids one at a time
    from the head of the queue, runs the package routine (downloadAndExtractSoundBank) for each
    and posts the start, progress and end of every package to the download controller's
    listeners. It never calls a listener itself, and it never reads App::products or
    App::soundbankFolder but through App's copies taken under the lock their writers take.

    Lifecycle: made by the download controller, not started. startIfIdle (a queue operation)
    starts it; it ends by itself when it finds the queue empty or is asked to exit, and the
    next queue operation starts it again. The destructor asks it to exit, waits for it without
    a time limit and drops the reports still waiting on the message thread.

    Threads: the queue, currentPackageId and the running flag are guarded by queueLock, which
    the thread takes only to take the next package or to end; between taking a package and
    signalling downloadDone it never needs it (stopDownload holds it while waiting).
    completedPackages has a lock of its own that nobody holds while waiting. currentPackageId
    is cleared before the end of a package is posted, so that a listener hearing of the end
    finds the package no longer being downloaded.
*/
class DownloadThread : public juce::Thread
{
public:
    using ListenerList = juce::ListenerList<DownloadControllerListener>;

    DownloadThread (App& app, ListenerList& listeners, std::function<void()> onPackageDone);
    ~DownloadThread() override;

    /** Starts the thread unless a run is going on; the caller holds queueLock. A run that has
        decided to end is waited for first, and a run that was asked to exit starts the thread
        again (from the message thread) once it ends, so a package queued meanwhile is never
        left waiting. */
    void startIfIdle();
    /** A run is going on (it may be between packages); the caller holds queueLock. */
    bool isWorking() const noexcept { return working; }

    bool isCompleted (long long packageId) const;
    void setCompleted (long long packageId, bool completed);

    void logDownloadAction (const juce::String& action, long long packageId) const;

    juce::CriticalSection queueLock;
    std::deque<long long> queue;
    std::atomic<long long> currentPackageId { -1 };
    std::atomic<float> currentProgress { 0.0f };
    std::atomic<bool> stopRequested { false };
    /** Signalled while no package is being worked on (manual reset). */
    juce::WaitableEvent downloadDone { true };

private:
    void run() override;
    /** The next id, or none when the run has to end (then working is cleared). */
    bool takeNextPackage (long long& packageId);
    /** What the end of a package tells its listeners. */
    struct PackageEnd
    {
        std::vector<juce::File> files;
        DownloadResult result;
    };
    /** Runs the package routine for the package; its end is told by run. */
    PackageEnd workOn (long long packageId);

    template <typename... Args>
    void callListeners (void (DownloadControllerListener::*member) (Args...), std::decay_t<Args>... arguments);

    App& app;
    ListenerList& listeners;
    std::function<void()> onPackageDone;
    bool working = false;          // guarded by queueLock
    bool restartRequested = false; // guarded by queueLock: queued while the run was exiting

    mutable juce::CriticalSection completedLock;
    std::set<long long> completedPackages;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DownloadThread)
};
