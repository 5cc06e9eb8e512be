#pragma once

#include "downloader/core/ControllerListeners.h"
#include "downloader/core/MoveSoundbanksJob.h"

#include <juce_events/juce_events.h>

class App;

/** What the move confirmation says; see makeMoveConfirmationText. */
struct MoveConfirmationFacts
{
    juce::File target;
    /** Downloads are queued or one is in progress. */
    bool downloadsRunning = false;
    /** The target is on another volume than the current folder. */
    bool otherVolume = false;
    /** The current folder's content and the space free on the target's volume, in bytes; only
        looked at for another volume. */
    juce::int64 totalBytes = 0;
    juce::int64 freeBytes = 0;
};

/** The text of the "Move soundbanks" question: the target, the paused-downloads note while the
    download thread runs, the free-space warning when another volume has less room than the
    soundbanks take, and the closing question. */
juce::String makeMoveConfirmationText (const MoveConfirmationFacts& facts);

/** Switches the application to a soundbank folder (the folder into which packages are unpacked
    and to which the library refers by full path), moves every soundbank to another folder on
    request, offers to finish a move that an earlier run left unfinished, and tells its
    listeners.

    A started move is marked in "partiallyMovedSoundbankFolderTarget" (saved at once) before its
    job runs and unmarked after the folder switch, or after a failure that left no soundbank
    file in the target (nothing to resume). A mark left by a stopped or interrupted run, or by
    a failure after some files went over, is offered for continuing at the first product-list
    update of a start, once per start.

    The public operations forward to the Impl, which holds the state and the pool on which the
    soundbank move runs.

    Lifecycle: owned by the application object. stopJobs() (called by the application before it
    closes the database) asks a running move to stop and waits for it; the mark stays set.
    Threads: message thread only; the listener list has no lock. The move job runs on the pool
    and reaches the Impl only through posted calls guarded by weak references.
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

    /** The user's request to move every soundbank to the folder: refused (same folder, a folder
        that cannot take them), done at once (no current folder on disk), or confirmed by the
        user and then run. The outcome reaches the listeners as moveFinished. */
    void moveSoundbanks (const juce::File& newFolder);

    /** The bytes of all files below the current folder. */
    juce::int64 getSoundbankFolderSize() const;

    /** Drops queued jobs and waits, without a time limit, for the running one to end. */
    void stopJobs();

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};

class SoundbankFolderController::Impl : public ProductControllerListener
{
public:
    explicit Impl (App& app);
    ~Impl();

    void setSoundbankFolder (const juce::File& folder);
    juce::int64 getSoundbankFolderSize() const;
    void moveSoundbanks (const juce::File& newFolder);
    void stopJobs();

    /** Asks to finish an unfinished move (see checkForUnfinishedSoundbankMove); only the first
        product-list update of a start looks. */
    void productsUpdated() override;
    void checkForUnfinishedSoundbankMove();

    void startMoveSoundbanksJob (const juce::File& target);
    void onMoveSucceeded (const juce::File& target);

    App& application;
    juce::ThreadPool pool { 1 };
    juce::ListenerList<Listener> listeners;
    /** How the jobs move a file; empty: the framework's move. */
    MoveSoundbanksJob::FileMover fileMover;

private:
    bool unfinishedMoveLookedFor = false;

    /** The "Move soundbanks" question through the window side; no window declines. */
    void askUser (const juce::String& text, std::function<void (bool)> onAnswer);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
};
