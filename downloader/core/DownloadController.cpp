/*
 * Edits the download queue, starts and stops the worker thread, and works out a package's state
 * from the thread's completed ids, its queue and running id, and the partial files on disk.
 * appendDownloads and queueDownloads change the queue under queueLock and then call startIfIdle,
 * so the thread sees a change whole or not at all. stopDownload blocks its caller until the
 * running package has ended. The thread calls back into soundbankFolderChanged, which rebuilds the
 * title map and swaps it in under a separate lock.
 */
#include "downloader/core/DownloadController.h"

#include "downloader/core/App.h"
#include "downloader/core/PackageDownload.h"
#include "downloader/core/ProductLookups.h"
#include "downloader/core/SoundbankFileHelpers.h"

#include <algorithm>

// queueLock refers into thread, and thread keeps a reference to listeners, so the class has to
// declare them in the order listeners, thread, queueLock.
DownloadController::Impl::Impl (App& application)
    : app (application), thread (application, listeners, [this] { soundbankFolderChanged(); }),
      queueLock (thread.queueLock)
{
    app.api->addListener (this);
}

DownloadController::Impl::~Impl()
{
    masterReference.clear();
    app.api->removeListener (this);
    // Waits for the running package while all members still exist: its folder rescan uses
    // soundbanksLock and the map, which are destroyed before thread.
    clearQueue();
}

void DownloadController::Impl::addListener (DownloadController::Listener* listener)
{
    listeners.add (listener);
}

void DownloadController::Impl::removeListener (DownloadController::Listener* listener)
{
    listeners.remove (listener);
}

void DownloadController::Impl::logDownloadAction (const juce::String& action, long long packageId) const
{
    thread.logDownloadAction (action, packageId);
}

// The first match wins, so a queued package that also has partial files on disk is Queued, not
// Paused.
int DownloadController::Impl::getDownloadState (long long packageId)
{
    if (thread.isCompleted (packageId))
        return Downloaded;
    {
        const juce::ScopedLock guard (queueLock);
        if (thread.isWorking() && thread.currentPackageId == packageId)
            return Downloading;
        if (std::find (thread.queue.begin(), thread.queue.end(), packageId) != thread.queue.end())
            return Queued;
    }
    return getDownloadProgress (packageId) > 0.0f ? Paused : None;
}

float DownloadController::Impl::getDownloadProgress (long long packageId)
{
    {
        const juce::ScopedLock guard (queueLock);
        if (thread.isWorking() && thread.currentPackageId == packageId)
            return thread.currentProgress;
    }

    if (const auto package = findSoundBankPackage (app.copyProducts(), packageId))
    {
        const auto [partFile, sizeFile] = getDownloadWorkFiles (*package, app.copySoundbankFolder());
        if (partFile.existsAsFile() && sizeFile.existsAsFile())
        {
            const auto total = readSizeFile (sizeFile);
            // A total of 0 or less falls through, which avoids dividing by zero. A part file of
            // 250 with a total of 1000 gives 0.25, which getDownloadState reports as Paused if the
            // package is not completed, running or queued.
            if (total > 0)
                return (float) ((double) partFile.getSize() / (double) total);
        }
    }
    return thread.isCompleted (packageId) ? 1.0f : 0.0f;
}

std::map<juce::String, juce::File> DownloadController::Impl::getDownloadedSoundbanks() const
{
    const juce::ScopedLock guard (soundbanksLock);
    return downloadedSoundbanks;
}

void DownloadController::Impl::appendDownloads (std::vector<long long> packageIds)
{
    const juce::ScopedLock guard (queueLock);
    for (auto id : packageIds)
    {
        // Only waiting ids are compared. The running package has already left the queue, so its id
        // is accepted here and gets another turn.
        if (std::find (thread.queue.begin(), thread.queue.end(), id) != thread.queue.end())
            continue;
        logDownloadAction ("queueing download", id);
        thread.queue.push_back (id);
    }
    thread.startIfIdle();
}

void DownloadController::Impl::queueDownloads (std::vector<long long> packageIds)
{
    // Held to the end, so that the thread cannot take a package between the steps.
    const juce::ScopedLock guard (queueLock);
    const long long current = thread.currentPackageId;
    // An empty list also stops the running download, and the thread goes on with what is queued.
    // The stopped package is not queued again.
    if (std::find (packageIds.begin(), packageIds.end(), current) == packageIds.end())
        stopDownload();

    for (auto id : packageIds)
    {
        // Taking the id out first keeps it in the queue only once. With 9 waiting, the ids 1, 2, 3
        // give the order 3, 2, 1, 9.
        removeFromQueue (id);
        if (id == thread.currentPackageId)
            continue;
        logDownloadAction ("queueing download", id);
        thread.queue.push_front (id);
    }
    thread.startIfIdle();
}

void DownloadController::Impl::removeFromQueue (long long packageId)
{
    const juce::ScopedLock guard (queueLock);
    auto found = std::find (thread.queue.begin(), thread.queue.end(), packageId);
    if (found == thread.queue.end())
        return;
    logDownloadAction ("removing from download queue", packageId);
    thread.queue.erase (found);
}

void DownloadController::Impl::clearQueue()
{
    // The lock is recursive, so stopDownload can take it again. Held over both steps, it makes the
    // thread find an empty queue once the stopped package has ended.
    const juce::ScopedLock guard (queueLock);
    juce::Logger::writeToLog ("[DownloadController] clearing download queue");
    thread.queue.clear();
    stopDownload();
}

void DownloadController::Impl::stopDownload()
{
    const juce::ScopedLock guard (queueLock);
    if (! thread.isWorking())
        return;
    logDownloadAction ("stopping download", thread.currentPackageId);
    // takeNextPackage resets this flag, so a request made between two packages, when downloadDone
    // is already signalled, returns at once and does not stop the next one.
    thread.stopRequested = true;
    // The lock stays held: the thread needs it only between packages, when this is signalled.
    thread.downloadDone.wait (-1);
}

void DownloadController::Impl::soundbankFolderChanged()
{
    const auto folder = app.copySoundbankFolder();
    const auto temp = folder.getChildFile ("temp");

    // Sub-folders too, since packages unpack into them; links are not followed, so a linked
    // folder can neither loop nor bring in files from elsewhere.
    std::map<juce::String, juce::File> found;
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*" + getSoundbankFileExtension(),
                                                                juce::File::findFiles, juce::File::FollowSymlinks::no))
        {
            const auto file = entry.getFile();
            if (file.isAChildOf (temp))
                continue;
            juce::String problem;
            const auto title = readSoundbankTitle (file, problem);
            if (problem.isNotEmpty())
            {
                // A damaged or hostile archive stands for no soundbank.
                juce::Logger::writeToLog ("[DownloadController] Skipped " + file.getFullPathName().quoted() + ": "
                                          + problem);
                continue;
            }
            found.emplace (title, file); // the first file found keeps its title
        }

    // The scan above runs without the lock, so getDownloadedSoundbanks waits only for this swap. A
    // missing folder leaves an empty map.
    const juce::ScopedLock guard (soundbanksLock);
    downloadedSoundbanks = std::move (found);
}

void DownloadController::Impl::productsUpdated()
{
    for (const auto& product : app.copyProducts())
        for (const auto& package : product.soundBankPackages)
        {
            if (getDownloadState (package.id) != Paused)
                continue;
            const auto progress = getDownloadProgress (package.id);
            if (progress <= 0.0f)
                continue;
            // Posted, so listeners hear of it only after this call has returned. The end without
            // files or error follows the progress at once, because no download is running for a
            // paused package.
            juce::MessageManager::callAsync (
                [weakThis = juce::WeakReference<Impl> (this), id = package.id, progress]
                {
                    if (auto* impl = weakThis.get())
                    {
                        impl->listeners.call ([&] (DownloadController::Listener& l) { l.downloadProgress (id, progress, 0.0f, false); });
                        impl->listeners.call ([&] (DownloadController::Listener& l) { l.downloadFinished (id, {}, {}); });
                    }
                });
        }
}

void DownloadController::Impl::downloadTimedOut (long long packageId)
{
    appendDownloads ({ packageId });
}
