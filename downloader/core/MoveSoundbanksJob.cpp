/*
 * Moves soundbank files one at a time and keeps the library rows in step with the disk. runJob
 * turns the outcome of move (a return, a stop request or an exception) into one posted result.
 * move repairs rows, lists the files and passes each to moveOne, which falls back to copyByStreams
 * and then calls updateRow; a last repair and count decide about success. A file moves before its
 * row changes, so movedPlaceOf can work out a stale row's new path from where the file lies now.
 * Stop requests are polled with shouldExit.
 */
#include "downloader/core/MoveSoundbanksJob.h"

#include "downloader/core/AppDataFolder.h"
#include "downloader/core/SoundbankDatabase.h"
#include "library/database/SonivoLibraryDatabase.h"

#include <optional>
#include <stdexcept>

namespace
{
/** A failure of the move: what() is the log text, userMessage what the user is shown. */
class MoveSoundbanksError : public std::runtime_error
{
public:
    MoveSoundbanksError (const juce::String& logText, const juce::String& userText = {})
        : std::runtime_error (logText.toStdString ()),
          userMessage (userText.isEmpty () ? logText : userText)
    {
    }

    juce::String userMessage;
};

void logMove (const juce::String& text)
{
    juce::Logger::writeToLog ("[MoveSoundbanksJob] " + text);
}

/** Names containing ".sonivo" in exactly this case: archives and the download work files. */
bool isSoundbankFileToMove (const juce::File& file)
{
    return file.getFileName ().contains (".sonivo");
}

// Decides which moved files get a row update: a name such as "Piano.sonivo.part" passes the test
// above but not this one, so it moves without touching the library.
bool isSoundbankArchive (const juce::File& file)
{
    return file.getFullPathName ().endsWithIgnoreCase (".sonivo");
}

void createFolder (const juce::File& folder)
{
    // An existing folder counts as success, so this can be called for the parent of every file.
    const auto result = folder.createDirectory ();
    if (result.failed ())
        throw MoveSoundbanksError ("Error creating directory " +
                                   folder.getFullPathName ().quoted () + ": " +
                                   result.getErrorMessage ());
}

/** Where a row's archive would be now if it was moved: the same relative path below the
    target. None when the row does not name a file below the source or names one still there. */
std::optional<juce::File> movedPlaceOf (const juce::String& rowPath, const juce::File& source,
                                        const juce::File& target)
{
    // juce::File expects an absolute path, so an empty or relative row path is turned away before
    // one is built.
    if (!juce::File::isAbsolutePath (rowPath))
        return std::nullopt;
    const juce::File archive (rowPath);
    // With the target inside the source, a row already below the target is where it belongs.
    if (!archive.isAChildOf (source) || archive.isAChildOf (target) || archive.exists ())
        return std::nullopt;
    // With source /a and target /b, a row naming /a/x/p.sonivo gives /b/x/p.sonivo.
    const auto moved = target.getChildFile (archive.getRelativePathFrom (source));
    // Only a file found at the new place proves a move; a row whose archive is in neither place
    // stays unchanged.
    if (!moved.existsAsFile ())
        return std::nullopt;
    return moved;
}
} // namespace

MoveSoundbanksJob::MoveSoundbanksJob (SoundbankDatabase& db, juce::File source, juce::int64 total,
                                      juce::File target,
                                      std::function<void (float, juce::String)> progressCallback,
                                      std::function<void (juce::Result)> finishedCallback,
                                      FileMover fileMover)
    : juce::ThreadPoolJob ("Move soundbanks"), database (db), sourceFolder (std::move (source)),
      totalBytes (total), targetFolder (std::move (target)),
      onProgress (std::move (progressCallback)), onFinished (std::move (finishedCallback)),
      mover (std::move (fileMover))
{
    if (!mover)
        mover = [] (const juce::File& from, const juce::File& to) { return from.moveFileTo (to); };
}

juce::ThreadPoolJob::JobStatus MoveSoundbanksJob::runJob ()
{
    try
    {
        move ();
        // move returns normally when it is stopped, so the stop has to be asked for here. A
        // request that arrives after the last file has moved also counts as cancelled.
        callFinishedCallback (shouldExit () ? juce::Result::fail (cancelledText)
                                            : juce::Result::ok ());
    }
    catch (const MoveSoundbanksError& error)
    {
        // what() holds the text as UTF-8: a path's letters outside ASCII stay as they are.
        logMove (juce::String::fromUTF8 (error.what ()));
        callFinishedCallback (juce::Result::fail (error.userMessage));
    }
    catch (const std::exception& error)
    {
        const auto text = juce::String::fromUTF8 (error.what ());
        logMove (text);
        callFinishedCallback (juce::Result::fail (text));
    }
    // Returned after failures too, so the pool does not run the job again.
    return jobHasFinished;
}

void MoveSoundbanksJob::move ()
{
    logMove ("Beginning moving soundbanks from " + sourceFolder.getFullPathName ().quoted () +
             " to " + targetFolder.getFullPathName ().quoted ());

    // Nothing to move counts as success: runJob reports ok for this return and for the missing
    // source folder below.
    if (sourceFolder.getFullPathName ().isEmpty () || targetFolder == sourceFolder)
        return;
    // Runs before the folder check because rows can need repair even when the source folder no
    // longer exists.
    repairMovedRows ();
    if (!sourceFolder.isDirectory ())
        return;

    createFolder (targetFolder);

    // Listed once, before anything moves. Links are not followed, so nothing outside the
    // folder is taken along; the target's own subtree (when it lies inside the source) holds
    // files already moved.
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (
             sourceFolder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        if (!entry.getFile ().isAChildOf (targetFolder))
            files.add (entry.getFile ());

    juce::int64 movedBytes = 0;
    for (const auto& file : files)
    {
        if (shouldExit ())
            break;
        if (!isSoundbankFileToMove (file))
            continue;

        const auto destination =
            targetFolder.getChildFile (file.getRelativePathFrom (sourceFolder));
        // Counts only files finished before this one: with 300 of 1200 bytes moved, 0.25 is sent
        // together with the name of the file about to move. A total of zero gives 0 instead of a
        // division by zero.
        const float progress = totalBytes > 0 ? (float)movedBytes / (float)totalBytes : 0.0f;
        // The message carries its own copy of the callback and the name, so it stays valid if the
        // job is deleted before it is delivered.
        juce::MessageManager::callAsync (
            [callback = onProgress, progress, name = file.getFileName ()]
            {
                if (callback)
                    callback (progress, name);
            });

        createFolder (destination.getParentDirectory ());
        if (shouldExit ())
            break;

        moveOne (file, destination);
        if (shouldExit ())
            break; // a copy cut short: the file stays where it was

        // Read from the destination, because the source file has normally gone by now.
        movedBytes += juce::jmax ((juce::int64)0, destination.getSize ());
    }

    // A stopped run leaves the old folder in place; rows that lag behind are picked up by the
    // first repair of the next run.
    if (shouldExit ())
        return;

    // Catches rows that updateRow did not find or could not save. The count then reads the list
    // afresh, so it judges what was stored rather than what was set.
    repairMovedRows ();
    if (countRowsLeftBehind () > 0)
        throw MoveSoundbanksError ("Error updating soundbank location in Sonivo library database");

    // The files and rows are in order by now, so an old folder that cannot be removed is logged
    // and does not fail the move.
    if (!targetFolder.isAChildOf (sourceFolder))
    {
        if (!deleteFolderIfEmpty (sourceFolder))
            logMove ("Error deleting old soundbank folder " +
                     sourceFolder.getFullPathName ().quoted () +
                     ". It might contain files that are not known to the Downloader.");
    }
    else
    {
        // The source cannot disappear here because it contains the target. The call still clears
        // empty folders beside the target, and its result says nothing useful.
        deleteFolderIfEmpty (sourceFolder, targetFolder);
    }
}

void MoveSoundbanksJob::moveOne (const juce::File& file, const juce::File& destination)
{
    if (!mover (file, destination))
    {
        // False means a stop request: the source stays and its row keeps naming it. Real copy
        // errors leave as exceptions and end the whole run.
        if (!copyByStreams (file, destination))
            return;
        // Reached only after the copy was flushed and its byte count matched the source's size.
        file.deleteFile ();
    }

    logMove ("Moved " + file.getFullPathName ());
    if (isSoundbankArchive (file))
        updateRow (file, destination);
}

bool MoveSoundbanksJob::copyByStreams (const juce::File& source, const juce::File& destination)
{
    const auto userText = "Error moving soundbanks to " + targetFolder.getFullPathName ().quoted ();

    juce::FileInputStream in (source);
    if (in.failedToOpen ())
        throw MoveSoundbanksError ("Error reading from " + source.getFullPathName () + ": " +
                                       in.getStatus ().getErrorMessage (),
                                   userText);

    juce::FileOutputStream out (destination, copyBlockSize);
    if (out.failedToOpen ())
        throw MoveSoundbanksError ("Error writing to " + destination.getFullPathName () + ": " +
                                       out.getStatus ().getErrorMessage (),
                                   userText);
    // FileOutputStream opens an existing file at its end. Without these two steps the copy would
    // be appended to old content, or leave an old tail behind it.
    out.setPosition (0);
    out.truncate ();

    const auto size = juce::jmax ((juce::int64)0, source.getSize ());
    juce::HeapBlock<char> block (copyBlockSize);
    juce::int64 copied = 0;
    while (!shouldExit ())
    {
        // A read error is negative and becomes 0, which ends the loop like the end of the file;
        // the size comparison below then tells the two apart.
        const int read = juce::jmax (0, in.read (block.get (), copyBlockSize));
        // Leaves before the block is counted, so a failed write makes copied fall short of size
        // and the copy is rejected.
        if (read > 0 && !out.write (block.get (), (size_t)read))
            break;
        copied += read;
        // A short block is the last one: 40000 bytes arrive as 16384, 16384 and 7232. A file that
        // is an exact multiple of the block size takes one more read, which returns 0.
        if (read < copyBlockSize)
            break;
    }

    // The incomplete destination stays on disk. It cannot mislead a repair, since movedPlaceOf
    // skips a row whose archive still exists at the old place.
    if (shouldExit ())
        return false;

    // The last block sits in the stream's buffer: a failed flush (a full disk) must not let the
    // source be deleted beside an incomplete copy.
    out.flush ();
    if (copied != size || out.getStatus ().failed ())
        throw MoveSoundbanksError ("Error copying " + source.getFullPathName (), userText);
    return true;
}

void MoveSoundbanksJob::updateRow (const juce::File& source, const juce::File& destination)
{
    bool found = false;
    database.withLibrary (
        [&] (SonivoLibraryDatabase& library)
        {
            for (auto* soundbank : library.getSoundbanks ())
                if (soundbank != nullptr &&
                    soundbank->getFullPathName () == source.getFullPathName ())
                {
                    soundbank->setFullPathName (destination.getFullPathName ());
                    found = true;
                    return;
                }
        });
    // Only logged, because the repair and count at the end of move decide whether the library is
    // right.
    if (!found)
        logMove ("Error updating soundbank location in Sonivo library database");
}

void MoveSoundbanksJob::repairMovedRows ()
{
    database.withLibrary (
        [this] (SonivoLibraryDatabase& library)
        {
            // From the file: a row object keeps a new path even when its row's update failed.
            library.reloadSoundbankList ();
            refreshItemTree (library.getRootItem ().get ());
            // Rows that already name a file below the target, or one still at the old place, yield
            // no moved path, so repeating the repair changes nothing more.
            for (auto* soundbank : library.getSoundbanks ())
                if (soundbank != nullptr)
                    if (const auto moved = movedPlaceOf (soundbank->getFullPathName (),
                                                         sourceFolder, targetFolder))
                    {
                        logMove ("Updating soundbank location of " + soundbank->getFullPathName ());
                        soundbank->setFullPathName (moved->getFullPathName ());
                    }
        });
}

int MoveSoundbanksJob::countRowsLeftBehind ()
{
    int count = 0;
    database.withLibrary (
        [&] (SonivoLibraryDatabase& library)
        {
            library.reloadSoundbankList ();
            refreshItemTree (library.getRootItem ().get ());
            for (auto* soundbank : library.getSoundbanks ())
                if (soundbank != nullptr &&
                    movedPlaceOf (soundbank->getFullPathName (), sourceFolder, targetFolder))
                    ++count;
        });
    return count;
}

void MoveSoundbanksJob::callFinishedCallback (juce::Result result)
{
    juce::MessageManager::callAsync (
        [callback = std::move (onFinished), result]
        {
            if (callback)
                callback (result);
        });
    // The callback went into the message above. Emptying the member makes its state definite, so
    // the job keeps nothing of the receiver and a second call would deliver nothing.
    onFinished = nullptr;
}

bool MoveSoundbanksJob::deleteFolderIfEmpty (const juce::File& folder,
                                             const juce::File& folderToKeep)
{
    // An empty folderToKeep means there is nothing to spare. Returning false for the kept folder
    // also keeps each folder above it, up to where the call began.
    if (folderToKeep != juce::File () && folder == folderToKeep)
        return false;

    // Only the Finder's ".DS_Store" files are clutter; any folder (".Trashes" too) may hold the
    // user's files and goes only when it is empty.
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, false, ".DS_Store", juce::File::findFiles, juce::File::FollowSymlinks::no))
        entry.getFile ().deleteFile ();

    // Remembers a failure instead of returning at once, so empty folders next to one that must
    // stay are still removed.
    bool allGone = true;
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, false, "*", juce::File::findDirectories, juce::File::FollowSymlinks::no))
    {
        const auto sub = entry.getFile ();
        // A link to a folder is an entry like a file: it keeps the folder, its target is not ours.
        if (sub.isSymbolicLink ())
            allGone = false;
        else if (!deleteFolderIfEmpty (sub, folderToKeep))
            allGone = false;
    }

    // Files need no check of their own: deleteFile removes a folder only when it is empty, so any
    // file left at this level makes it return false.
    return allGone && folder.deleteFile ();
}

juce::Result MoveSoundbanksJob::checkTargetFolder (const juce::File& currentFolder,
                                                   const juce::File& chosenFolder)
{
    const auto appData = getAppDataFolder ();
    // Refuses the application data folder and everything below it except its direct child
    // "soundbanks"; a folder inside that child is refused too.
    if (chosenFolder == appData ||
        (chosenFolder.isAChildOf (appData) && chosenFolder != appData.getChildFile ("soundbanks")))
        return juce::Result::fail ("Invalid soundbank folder");

    // A folder that does not exist yet keeps the count at 0 and is accepted like an empty one.
    // Hidden entries are not counted.
    int visibleEntries = 0;
    if (chosenFolder.isDirectory ())
        for (const auto& entry : juce::RangedDirectoryIterator (
                 chosenFolder, false, "*",
                 juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                 juce::File::FollowSymlinks::no))
        {
            juce::ignoreUnused (entry);
            ++visibleEntries;
        }

    // The single entry allowed is the branch holding the current folder: moving from /music/banks
    // up to /music passes while "banks" is all that shows there, and a second visible entry makes
    // it fail.
    if (visibleEntries == 0 || (visibleEntries == 1 && currentFolder.isAChildOf (chosenFolder)))
        return juce::Result::ok ();
    return juce::Result::fail ("Could not move soundbanks!\nThe selected folder is not empty.");
}
