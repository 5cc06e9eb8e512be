#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The soundbank files of one package on their way into the soundbank folder.

    Each file is written under a hidden temporary name beside its target (so the final rename
    stays within one folder and one volume) and renamed over the target only by commit, once
    the whole package has been unpacked and checked. Until then no installed file changes;
    a package that fails anywhere is discarded: its temporary files go, and so does every
    folder that was made for it and stayed empty.

    The temporary names never hold ".sonivo", so nothing that looks for soundbank files takes
    a half-written one for an installed soundbank. They are ".kestrova-unpacking-<hex>.tmp",
    and so are the second names under which commit keeps the files it replaces: a process
    killed before its commit ended leaves only such files behind, which the next start removes
    (InstallJournal).

    A package installs whole or not at all: commit checks every final name against the file
    system's limits before it renames anything, keeps a second link to (or a copy of) every
    file it will replace, and when a rename fails puts every replaced file back and removes
    every file it had added.

    Lifecycle: one per package; destroying it without a commit discards. One thread at a time
    (the download thread in the program).
*/
class InstallStaging
{
public:
    InstallStaging() = default;
    ~InstallStaging();

    InstallStaging (const InstallStaging&) = delete;
    InstallStaging& operator= (const InstallStaging&) = delete;

    /** Makes the folder with its missing parents, remembering each one it made. */
    juce::Result makeFolder (const juce::File& folder);

    /** A new temporary file beside the target, to be renamed over it by commit. */
    juce::File addFile (const juce::File& target);

    /** Renames every temporary file over its target, in the order added; each rename replaces
        the target at once, so a reader sees the old file or the new one, never a part. Returns
        empty on success; else the first failure's text, with every target as it was before
        and the temporary files discarded. */
    juce::String commit();

    /** Empty when the file's name and path fit the file system's limits (255 bytes a name on
        most), else the log text of the refusal. */
    static juce::String checkFinalName (const juce::File& target);

    static constexpr const char* workFilePrefix = ".kestrova-unpacking-";
    static constexpr const char* workFileSuffix = ".tmp";

    /** Deletes the temporary files, the kept second names and the folders made that are
        empty. */
    void discard();

private:
    struct StagedFile
    {
        juce::File temporary;
        juce::File target;
        juce::File kept; ///< the replaced file's second name during the commit, if any
    };

    static juce::File makeWorkFile (const juce::File& target);
    static bool keepCopy (const juce::File& target, const juce::File& kept);
    /** Puts back the targets of the first `renamed` files; the text of what failed, if any. */
    juce::String putBack (size_t renamed);
    juce::String fail (const juce::String& error);

    std::vector<StagedFile> files;
    std::vector<juce::File> madeFolders; // parents before children
};
