/*
 * Moves the soundbanks to another folder, or only switches to it, and keeps the target path in the
 * settings as the mark of a move under way. A request passes through refusals, a confirmation, a
 * pool job and its finishing callback; success ends in onMoveSucceeded, which switches the folder,
 * clears the mark and reports. A mark found at the first product-list update leads, after a
 * question, to the same job. Answers and job callbacks hold weak references, so they do nothing
 * once the Impl is gone.
 */
#include "downloader/core/SoundbankFolderController.h"

#include "downloader/core/App.h"
#include "downloader/core/VolumeIdentity.h"

namespace
{
const juce::String moveTitle ("Move soundbanks");

void logFolderController (const juce::String& text)
{
    juce::Logger::writeToLog ("[SoundbankFolderController] " + text);
}

/** Whether a move from the source has put any soundbank file (a name holding ".sonivo") below
    the target, by this run or an earlier one. Files still below the source do not count when
    the source lies inside the target. */
bool holdsMovedSoundbankFiles (const juce::File& target, const juce::File& source)
{
    if (! target.isDirectory())
        return false;
    // With source /a/old and target /a, the walk below /a also meets /a/old/x.sonivo, which has
    // not moved and must not count.
    const bool sourceInsideTarget = source.isAChildOf (target);
    for (const auto& entry : juce::RangedDirectoryIterator (target, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        const bool stillAtSource = sourceInsideTarget && file.isAChildOf (source);
        if (file.getFileName().contains (".sonivo") && ! stillAtSource)
            return true;
    }
    return false;
}
} // namespace

juce::String makeMoveConfirmationText (const MoveConfirmationFacts& facts)
{
    auto text = "All downloaded soundbanks will be moved to\n" + facts.target.getFullPathName().quoted() + ".";
    text << "\nThis may take some time.";
    if (facts.downloadsRunning)
        text << "\n\nCurrent downloads will be paused.\nYou can resume them afterwards.";
    // The comparison is strict, so soundbanks that take exactly the free space bring no warning.
    // On the same volume the byte counts stay 0 and are not used.
    if (facts.otherVolume && facts.totalBytes > facts.freeBytes)
        text << "\n\nThe disk containing the new soundbank folder only has "
             << juce::File::descriptionOfSizeInBytes (facts.freeBytes) << " free space available."
             << "\nAll soundbanks take up " << juce::File::descriptionOfSizeInBytes (facts.totalBytes)
             << " in total.\nMoving them to the new location may fail.";
    text << "\n\nAre you sure you want to move all soundbanks?";
    return text;
}

SoundbankFolderController::SoundbankFolderController (App& app) : impl (std::make_unique<Impl> (app)) {}

SoundbankFolderController::~SoundbankFolderController() = default;

void SoundbankFolderController::addListener (Listener* listener)
{
    impl->listeners.add (listener);
}

void SoundbankFolderController::removeListener (Listener* listener)
{
    impl->listeners.remove (listener);
}

void SoundbankFolderController::setSoundbankFolder (const juce::File& folder)
{
    impl->setSoundbankFolder (folder);
}

void SoundbankFolderController::moveSoundbanks (const juce::File& newFolder)
{
    impl->moveSoundbanks (newFolder);
}

juce::int64 SoundbankFolderController::getSoundbankFolderSize() const
{
    return impl->getSoundbankFolderSize();
}

void SoundbankFolderController::stopJobs()
{
    impl->stopJobs();
}

SoundbankFolderController::Impl::Impl (App& app) : application (app) {}

SoundbankFolderController::Impl::~Impl()
{
    // Posted messages and open confirmations find no Impl from here on.
    masterReference.clear();
    // The explicit wait ends a running job while all members still exist. Left to the pool's own
    // destructor it would come too late for the listeners and fileMover, which are declared after
    // the pool and so are destroyed before it.
    stopJobs();
    listeners.clear();
}

void SoundbankFolderController::Impl::setSoundbankFolder (const juce::File& folder)
{
    // The same folder causes no write and no event, so a caller that must report an outcome does
    // so itself, as onMoveSucceeded does.
    if (folder == application.soundbankFolder)
        return;

    logFolderController ("Using soundbank folder " + folder.getFullPathName().quoted());
    // Publishing and storing come before the event, so a listener that reads the setting in its
    // callback finds the new path.
    application.publishSoundbankFolder (folder);
    application.settings->userSettings->setValue (SettingsKeys::soundbankFolder, folder.getFullPathName());
    listeners.call ([] (Listener& listener) { listener.soundbankFolderChanged(); });
}

void SoundbankFolderController::Impl::stopJobs()
{
    // The true asks a running job to exit and -1 sets no time limit, so the calling thread blocks
    // here until the job has noticed the request and ended.
    pool.removeAllJobs (true, -1);
}

juce::int64 SoundbankFolderController::Impl::getSoundbankFolderSize() const
{
    juce::int64 total = 0;
    const auto folder = application.soundbankFolder;
    // A missing folder counts as 0 bytes. The walk covers the whole tree on the calling thread,
    // without entering linked folders, and a negative size cannot lower the sum.
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::no))
            total += juce::jmax ((juce::int64) 0, entry.getFileSize());
    return total;
}

void SoundbankFolderController::Impl::moveSoundbanks (const juce::File& newFolder)
{
    const auto current = application.soundbankFolder;
    if (newFolder == current)
    {
        const auto refusal = juce::Result::fail (
            "The selected folder is the same as the current soundbank folder,\nso there is nothing to do.");
        listeners.call ([&] (Listener& listener) { listener.moveFinished (refusal); });
        return;
    }

    // With no folder on disk there is nothing to move, so this takes the success path without
    // question, mark or job; listeners get moveFinished with no moveStarted before it.
    if (current.getFullPathName().isEmpty() || ! current.exists())
    {
        onMoveSucceeded (newFolder);
        return;
    }

    // Checked before the question, so the user is not asked to confirm a target that would be
    // refused.
    const auto check = MoveSoundbanksJob::checkTargetFolder (current, newFolder);
    if (check.failed())
    {
        logFolderController ("Cannot move soundbanks: " + check.getErrorMessage());
        listeners.call ([&] (Listener& listener) { listener.moveFinished (check); });
        return;
    }

    MoveConfirmationFacts facts;
    facts.target = newFolder;
    {
        // The lock covers only the look at the thread and its queue; the braces release it before
        // the folder walk and the question.
        const juce::ScopedLock guard (application.downloadController->queueLock);
        const auto& thread = application.downloadController->thread;
        facts.downloadsRunning = thread.isWorking() || ! thread.queue.empty();
    }
    // An identity that cannot be read is empty and differs from a readable one, so the folders
    // then count as separate volumes and the sizes are compared.
    facts.otherVolume = getVolumeIdentity (current) != getVolumeIdentity (newFolder);
    if (facts.otherVolume)
    {
        facts.totalBytes = getSoundbankFolderSize();
        // The target may not exist yet, so its nearest existing parent is asked for the free
        // space.
        facts.freeBytes = juce::jmax ((juce::int64) 0, nearestExistingFolder (newFolder).getBytesFreeOnVolume());
    }

    // The answer may come after this method has returned, hence the copied folder and the weak
    // reference. A no leaves everything as it was and sends no event.
    askUser (makeMoveConfirmationText (facts),
             [weakThis = juce::WeakReference<Impl> (this), newFolder] (bool yes)
             {
                 if (auto* self = weakThis.get(); self != nullptr && yes)
                     self->startMoveSoundbanksJob (newFolder);
             });
}

void SoundbankFolderController::Impl::askUser (const juce::String& text, std::function<void (bool)> onAnswer)
{
    // Without a window the answer is no, given before this method returns, so no job starts
    // without a yes.
    if (application.userInterface != nullptr)
        application.userInterface->showConfirmation (moveTitle, text, std::move (onAnswer));
    else
        onAnswer (false);
}

void SoundbankFolderController::Impl::startMoveSoundbanksJob (const juce::File& target)
{
    logFolderController ("Moving soundbanks to " + target.getFullPathName().quoted() + "...");
    application.downloadController->clearQueue();
    // The mark is stored before the job exists, so a run that ends at any later point leaves it
    // behind. The moveStarted event likewise precedes the job, and with it any progress.
    storePartiallyMovedSoundbankFolderTarget (*application.settings, target);
    listeners.call ([] (Listener& listener) { listener.moveStarted(); });

    const juce::WeakReference<Impl> weakThis (this);
    auto onProgress = [weakThis] (float progress, juce::String name)
    {
        if (auto* self = weakThis.get())
            self->listeners.call ([&] (Listener& listener) { listener.moveProgress (progress, name); });
    };
    // The source is copied now because the check after a failure needs the folder this job moved
    // from, whatever the application's folder is by then.
    auto onFinished = [weakThis, target, source = application.soundbankFolder] (juce::Result result)
    {
        auto* self = weakThis.get();
        if (self == nullptr)
            return;
        if (result.wasOk())
        {
            self->onMoveSucceeded (target);
            return;
        }
        logFolderController ("Error move soundbanks: " + result.getErrorMessage());
        // A failure that left every soundbank in the old folder has nothing to resume: the
        // user has been told, and no later start may call it an interrupted move. A stop is
        // an interruption and keeps the mark, as does a failure after some files went over.
        const bool stopped = result.getErrorMessage() == MoveSoundbanksJob::cancelledText;
        // A stop is recognised by its message text, so the job's cancelledText must arrive here
        // unchanged. If a move fails after two of five files went over, the walk finds one of them
        // and the mark stays; if it fails before the first, the mark is cleared.
        if (! stopped && ! holdsMovedSoundbankFiles (target, source))
            storePartiallyMovedSoundbankFolderTarget (*self->application.settings, {});
        self->listeners.call ([&] (Listener& listener) { listener.moveFinished (result); });
    };

    // Calling onFinished directly takes the usual failure path: the mark just stored is cleared
    // unless the target already holds soundbank files, and listeners get a moveFinished for their
    // moveStarted.
    if (application.database == nullptr)
    {
        onFinished (juce::Result::fail ("The library database is not open."));
        return;
    }
    // The pool owns the job and deletes it after its run (the true below), and its single thread
    // runs one move at a time. Both callbacks are moved into the job and are empty here
    // afterwards.
    pool.addJob (new MoveSoundbanksJob (*application.database, application.soundbankFolder, getSoundbankFolderSize(),
                                        target, std::move (onProgress), std::move (onFinished), fileMover),
                 true);
}

void SoundbankFolderController::Impl::onMoveSucceeded (const juce::File& target)
{
    // The folder is switched before the mark is cleared. If the run ends between the two with the
    // new folder saved, the leftover mark names the current folder, and
    // checkForUnfinishedSoundbankMove ignores it.
    setSoundbankFolder (target);
    storePartiallyMovedSoundbankFolderTarget (*application.settings, {});
    logFolderController ("Successfully moved soundbanks.");
    listeners.call ([] (Listener& listener) { listener.moveFinished (juce::Result::ok()); });
}

void SoundbankFolderController::Impl::productsUpdated()
{
    checkForUnfinishedSoundbankMove();
}

void SoundbankFolderController::Impl::checkForUnfinishedSoundbankMove()
{
    // The mark tells of an earlier run; product lists come again with every login and sort, so
    // it is looked at once per start. A move of this run that fails tells its error itself.
    if (unfinishedMoveLookedFor)
        return;
    unfinishedMoveLookedFor = true;

    const auto path = application.settings->userSettings->getValue (SettingsKeys::partiallyMovedSoundbankFolderTarget);
    // A juce::File needs an absolute path, so any other stored value is passed over.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    const juce::File target (path);
    if (target == application.soundbankFolder)
        return;

    logFolderController ("Soundbanks were moved only partially in last app run.");
    // Posted, so that the product-list update returns before the question appears. The Impl can go
    // away before the message or before the answer, so each checks the weak reference anew.
    juce::MessageManager::callAsync (
        [weakThis = juce::WeakReference<Impl> (this), target]
        {
            auto* self = weakThis.get();
            if (self == nullptr)
                return;
            self->askUser ("The app was interrupted while moving soundbanks."
                               "\nSome soundbanks haven't been moved to the new location at\n"
                               + target.getFullPathName().quoted() + "\n\nDo you want to continue moving soundbanks?",
                           [weakThis, target] (bool yes)
                           {
                               auto* impl = weakThis.get();
                               if (impl == nullptr)
                                   return;
                               // Yes runs the job from the current folder to the stored target and
                               // sets the mark again; no gives up the rest of the move, since
                               // without the mark no later start asks.
                               if (yes)
                                   impl->startMoveSoundbanksJob (target);
                               else
                                   storePartiallyMovedSoundbankFolderTarget (*impl->application.settings, {});
                           });
        });
}
