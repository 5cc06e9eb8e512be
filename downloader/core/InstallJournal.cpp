/*
 * Keeps a list of files in memory and mirrors it to disk on each change, so that the next process
 * can read back what this one left unfinished. The constructor loads the list, record and finish
 * change it, and both end in write while still holding the lock, so the file on disk follows the
 * order of the changes. Apart from that list, removeLeftoverWorkFiles clears abandoned work files
 * out of a soundbank folder.
 */
#include "downloader/core/InstallJournal.h"

#include "controllable/toolbox/SaveLeftovers.h"
#include "downloader/core/AppDataFolder.h"
#include "downloader/core/InstallStaging.h"

#include <algorithm>

InstallJournal::InstallJournal (juce::File file) : journalFile (std::move (file))
{
    // A write killed before its end left its work file beside the journal for good.
    SaveLeftovers::removeFor (journalFile);
    // Anything but an array leaves the list empty, and entries that are not absolute paths are
    // skipped one by one, so a damaged entry does not cost the others.
    const auto parsed = juce::JSON::parse (journalFile.loadFileAsString ());
    if (const auto* paths = parsed.getArray ())
        for (const auto& path : *paths)
            if (path.isString () && juce::File::isAbsolutePath (path.toString ()))
                files.emplace_back (path.toString ());
}

juce::File InstallJournal::getDefaultFile ()
{
    return getAppDataFolder ().getChildFile ("Kestrova Downloader.pending-imports");
}

void InstallJournal::record (const std::vector<juce::File>& newFiles)
{
    const std::lock_guard guard (lock);
    for (const auto& file : newFiles)
        if (std::find (files.begin (), files.end (), file) == files.end ())
            files.push_back (file);
    // Written once after the loop, so all files of one call reach the disk together and a kill
    // cannot leave only some of them recorded.
    write ();
}

void InstallJournal::finish (const juce::File& file)
{
    const std::lock_guard guard (lock);
    const auto found = std::find (files.begin (), files.end (), file);
    // Imports of files that were never recorded end here too; they cause no write.
    if (found == files.end ())
        return;
    files.erase (found);
    write ();
}

bool InstallJournal::contains (const juce::File& file) const
{
    const std::lock_guard guard (lock);
    return std::find (files.begin (), files.end (), file) != files.end ();
}

std::vector<juce::File> InstallJournal::getFiles () const
{
    const std::lock_guard guard (lock);
    return files;
}

void InstallJournal::write () const
{
    // A missing file reads back as an empty list, so deleting it records the same state.
    if (files.empty ())
    {
        journalFile.deleteFile ();
        return;
    }
    juce::Array<juce::var> paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName ());

    // Replaced whole, so a process that dies while writing leaves the old list or the new one.
    // The install goes on without it: it only fails to mend what a kill would leave.
    journalFile.getParentDirectory ().createDirectory ();
    // The temporary file lies beside the journal, so that replacing it is a rename within one
    // folder.
    juce::TemporaryFile temporary (journalFile, juce::TemporaryFile::useHiddenFile);
    if (!temporary.getFile ().replaceWithText (juce::JSON::toString (juce::var (paths))) ||
        !temporary.overwriteTargetFileWithTemporary ())
        juce::Logger::writeToLog ("[DownloadController] Could not write the install journal " +
                                  journalFile.getFullPathName ().quoted ());
}

void InstallJournal::removeLeftoverWorkFiles (const juce::File& soundbankFolder)
{
    if (!soundbankFolder.isDirectory ())
        return;
    const auto pattern =
        juce::String (InstallStaging::workFilePrefix) + "*" + InstallStaging::workFileSuffix;
    // The matches are collected before any is deleted, so the folder does not change under the
    // running iterator.
    std::vector<juce::File> leftovers;
    for (const auto& entry : juce::RangedDirectoryIterator (
             soundbankFolder, true, pattern, juce::File::findFiles, juce::File::FollowSymlinks::no))
        leftovers.push_back (entry.getFile ());

    // A file that cannot be deleted is passed over without a log line, and the rest are still
    // tried.
    for (const auto& file : leftovers)
        if (file.deleteFile ())
            juce::Logger::writeToLog (
                "[DownloadController] Removed a file left by an interrupted unpacking: " +
                file.getFullPathName ().quoted ());
}
