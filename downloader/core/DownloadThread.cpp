#include "downloader/core/DownloadThread.h"

#include "downloader/core/App.h"
#include "downloader/core/PackageDownload.h"
#include "downloader/core/ProductLookups.h"

DownloadThread::DownloadThread (App& application, ListenerList& listenerList, std::function<void()> packageDone)
    : juce::Thread ("Soundbank download"), app (application), listeners (listenerList),
      onPackageDone (std::move (packageDone))
{
    // Made now: the weak references are then taken on two threads without making it.
    masterReference.getSharedPointer (this);
    downloadDone.signal(); // nothing is being worked on yet
}

DownloadThread::~DownloadThread()
{
    signalThreadShouldExit();
    stopThread (-1);
    // Reports still waiting on the message thread find no thread and are dropped.
    masterReference.clear();
}

void DownloadThread::startIfIdle()
{
    const juce::ScopedLock guard (queueLock);
    if (working)
    {
        // A run asked to exit (a pause) ends without looking at the queue again: it starts
        // the thread anew once it has decided to end.
        if (threadShouldExit())
            restartRequested = true;
        return;
    }
    // An ending run has cleared working under this lock and needs it no more: it only returns.
    waitForThreadToExit (-1);
    working = true;
    startThread (juce::Thread::Priority::normal);
}

bool DownloadThread::isCompleted (long long packageId) const
{
    const juce::ScopedLock guard (completedLock);
    return completedPackages.count (packageId) > 0;
}

void DownloadThread::setCompleted (long long packageId, bool completed)
{
    const juce::ScopedLock guard (completedLock);
    if (completed)
        completedPackages.insert (packageId);
    else
        completedPackages.erase (packageId);
}

void DownloadThread::logDownloadAction (const juce::String& action, long long packageId) const
{
    juce::String line = "[DownloadController] " + action + " (id: " + juce::String (packageId);
    const auto products = app.copyProducts();
    for (const auto& product : products)
        for (const auto& package : product.soundBankPackages)
            if (package.id == packageId)
            {
                juce::Logger::writeToLog (line + ", name: " + package.name + ")");
                return;
            }
    juce::Logger::writeToLog (line + ")");
}

template <typename... Args>
void DownloadThread::callListeners (void (DownloadControllerListener::*member) (Args...),
                                    std::decay_t<Args>... arguments)
{
    juce::MessageManager::callAsync (
        [weakThis = juce::WeakReference<DownloadThread> (this), member, arguments...]
        {
            if (auto* thread = weakThis.get())
                thread->listeners.call ([&] (DownloadControllerListener& listener) { (listener.*member) (arguments...); });
        });
}

bool DownloadThread::takeNextPackage (long long& packageId)
{
    const juce::ScopedLock guard (queueLock);
    if (threadShouldExit() || queue.empty())
    {
        // Decided under the lock that queue operations take, so none of them can miss it.
        working = false;
        if (restartRequested)
        {
            restartRequested = false;
            juce::MessageManager::callAsync (
                [weakThis = juce::WeakReference<DownloadThread> (this)]
                {
                    if (auto* thread = weakThis.get())
                    {
                        const juce::ScopedLock restartGuard (thread->queueLock);
                        if (! thread->queue.empty())
                            thread->startIfIdle();
                    }
                });
        }
        return false;
    }
    packageId = queue.front();
    queue.pop_front();
    currentPackageId = packageId;
    stopRequested = false;
    // Reset under the lock too: a stop request that comes after the take waits for this package.
    downloadDone.reset();
    return true;
}

void DownloadThread::run()
{
    long long packageId = 0;
    while (takeNextPackage (packageId))
    {
        auto end = workOn (packageId);
        // Let go of the package before its end is told: a listener that asks for the package's
        // state when it hears of the end (the product status) must not find it downloading.
        currentPackageId = 0;
        callListeners (&DownloadControllerListener::downloadFinished, packageId, std::move (end.files), end.result);
        downloadDone.signal();
    }
}

DownloadThread::PackageEnd DownloadThread::workOn (long long packageId)
{
    currentProgress = 0.0f;
    try
    {
        logDownloadAction ("starting download", packageId);
        callListeners (&DownloadControllerListener::downloadStarted, packageId);

        // Copies: the message thread may replace the list and the folder meanwhile.
        const auto products = app.copyProducts();
        const auto product = findProductForSoundBankPackage (products, packageId);
        if (! product)
            throw DownloadError ("No product containing this soundbank package",
                                 { "Internal error (D01)", DownloadResult::internalError });
        const auto package = findSoundBankPackage (products, packageId);
        if (! package)
            throw DownloadError ("No soundbank package with id " + juce::String (packageId),
                                 { "Internal error (D02)", DownloadResult::internalError });

        DownloadContext context;
        context.product = *product;
        context.package = *package;
        context.soundbankFolder = app.copySoundbankFolder();
        context.shouldStop = [this] { return threadShouldExit() || stopRequested.load(); };
        context.extraction.beforeCommit = [this] (const std::vector<juce::File>& files)
        { app.importController->getInstallJournal().record (files); };
        context.onProgress = [weakThis = juce::WeakReference<DownloadThread> (this), packageId] (
                                 float progress, float speed, bool extracting)
        {
            // The message thread and this thread call it; the thread outlives both calls.
            if (auto* thread = weakThis.get())
            {
                thread->currentProgress = progress;
                thread->callListeners (&DownloadControllerListener::downloadProgress, packageId, progress, speed,
                                       extracting);
            }
        };

        downloadAndExtractSoundBank (context, *app.api);

        if (! context.cancelled && context.result.error.isEmpty())
            setCompleted (packageId, true);
        logDownloadAction (context.cancelled ? "cancelled download" : "successfully downloaded", packageId);
        if (onPackageDone)
            onPackageDone();
        return { context.files, context.result };
    }
    catch (const std::exception& error)
    {
        DownloadResult result { "Internal error (D09)", DownloadResult::internalError };
        if (const auto* downloadError = dynamic_cast<const DownloadError*> (&error))
            result = downloadError->result;
        logDownloadAction ("error downloading soundbank: " + juce::String::fromUTF8 (error.what()), packageId);
        return { {}, result };
    }
}
