#pragma once

#include <juce_events/juce_events.h>

#include <functional>

class SoundbankDatabase;

/** Moves the soundbank files (every file whose name contains ".sonivo", download work files
    included) from the current soundbank folder to a new one, keeping their sub-paths, points the
    library rows of moved archives at their new place, removes the old folder when nothing but
    empty folders and ".DS_Store" files is left in it, and reports progress and one result.

    Every run first points each row whose archive is gone from below the source folder but sits
    at the same relative path below the target at that file (a run cut short between a file's
    move and its row's update), and an ok result is given only when no row still points at the
    old place of a moved file; so a repeated run repairs what an earlier one left behind.

    Lifecycle: made by the soundbank folder controller for each started move, run once on its
    one-thread pool and deleted by the pool. A stop request (the pool going away) is honoured
    between files and between copy blocks; the job then reports "Cancelled moving soundbanks".
    Threads: runJob on the pool thread; progress and the result reach the message thread
    through posted calls; checkTargetFolder is used on the message thread.
*/
class MoveSoundbanksJob : public juce::ThreadPoolJob
{
public:
    /** Moves a file (replacing the destination); false when it could not. The framework's move
        unless a test needs it to fail. */
    using FileMover = std::function<bool (const juce::File& source, const juce::File& destination)>;

    MoveSoundbanksJob (SoundbankDatabase& database, juce::File sourceFolder, juce::int64 totalBytes,
                       juce::File targetFolder,
                       std::function<void (float, juce::String)> onProgress,
                       std::function<void (juce::Result)> onFinished, FileMover mover = {});

    JobStatus runJob () override;

    /** Whether the chosen folder may receive the soundbanks of the current folder. */
    static juce::Result checkTargetFolder (const juce::File& currentFolder,
                                           const juce::File& chosenFolder);

    /** Removes the folder tree when it holds nothing but empty folders and ".DS_Store" files;
        never touches the folder to keep. True when the folder is gone. */
    static bool deleteFolderIfEmpty (const juce::File& folder, const juce::File& folderToKeep = {});

    static constexpr int copyBlockSize = 16384;
    /** The failed result of a run that was asked to stop. */
    static constexpr const char* cancelledText = "Cancelled moving soundbanks";

private:
    void move ();
    void moveOne (const juce::File& file, const juce::File& destination);
    /** Copies by streams; false when a stop request cut the copy short. */
    bool copyByStreams (const juce::File& source, const juce::File& destination);
    /** Points the rows of archives that already sit below the target at them. */
    void repairMovedRows ();
    /** The rows that still name a moved archive's old place. */
    int countRowsLeftBehind ();
    void updateRow (const juce::File& source, const juce::File& destination);
    void callFinishedCallback (juce::Result result);

    SoundbankDatabase& database;
    const juce::File sourceFolder;
    const juce::int64 totalBytes;
    const juce::File targetFolder;
    std::function<void (float, juce::String)> onProgress;
    std::function<void (juce::Result)> onFinished;
    FileMover mover;
};
