#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

/** The soundbank files whose install has not yet ended with their import into the library, kept
    in a file so that they outlive a process that is killed in between.

    A package's files are recorded before its commit renames the first of them, and each leaves
    the journal when its import has ended. A file still recorded at the next start may be a new
    version whose library rows are still those of the old one (the process died after the
    rename and before the import's commit), so the start imports it again; until then the
    product controller does not count its title as installed.

    The journal is "Kestrova Downloader.pending-imports" in the application-data folder: a JSON
    array of full paths, replaced whole at every change. A missing or unreadable file is an
    empty journal.

    Lifecycle: owned by the import controller. Threads: record on the download thread, the
    rest on the message thread; every call takes the journal's own lock, held only while the
    list and its file are changed.
*/
class InstallJournal
{
public:
    explicit InstallJournal (juce::File journalFile);

    /** Adds the files (those already recorded stay once) and writes the journal. */
    void record (const std::vector<juce::File>& files);

    /** Removes the file and writes the journal; the file is deleted once it is empty. */
    void finish (const juce::File& file);

    bool contains (const juce::File& file) const;
    std::vector<juce::File> getFiles () const;

    /** Deletes the work files that an unpacking left below the folder (".kestrova-unpacking-*.tmp",
        of a process that died before its commit ended); symbolic links are not followed.
        Only while nothing unpacks into the folder. */
    static void removeLeftoverWorkFiles (const juce::File& soundbankFolder);

    static juce::File getDefaultFile ();

private:
    void write () const; // with lock held

    const juce::File journalFile;
    mutable std::mutex lock;
    std::vector<juce::File> files; // guarded by lock
};
