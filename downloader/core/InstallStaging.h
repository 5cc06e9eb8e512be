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
    a half-written one for an installed soundbank.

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
        the first failure's text (the files not renamed by then are discarded), else empty. */
    juce::String commit();

    /** Deletes the temporary files and the folders made that are empty. */
    void discard();

private:
    struct StagedFile
    {
        juce::File temporary;
        juce::File target;
    };

    std::vector<StagedFile> files;
    std::vector<juce::File> madeFolders; // parents before children
};
