#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Unpacks the soundbank files (entries whose name ends in ".sonivo", case included) of a
    downloaded package into the soundbank folder, keeping their sub-folders, with libarchive
    (every format and compression filter it reads: tar, zip, gzip and more). Other entries are
    skipped and nothing is written for them.

    Installing is all or nothing (InstallStaging): every soundbank file is written under a
    temporary name beside its target, read back as a soundbank archive, and renamed over the
    target only once the whole package has been unpacked. A package that fails anywhere leaves
    every installed file as it was, and nothing it made stays behind, no empty folder either.

    The package comes from the network, so it is not trusted:
    - a package with an entry whose path is absolute or holds a ".." component, or whose target
      would land outside the soundbank folder through a symbolic link already in it, is refused;
    - a package of more than maxEntries entries, or with an entry path of more than
      maxPathDepth components, is refused;
    - only regular file entries are written (no links, devices or pipes); a target that is a
      folder is refused, one that is a link is replaced (not what it names);
    - an entry never writes more bytes than it declares, and the package as a whole never more
      than the volume had free at the start nor more than maxUnpackedRatio times the package's
      size (but at least minUnpackedAllowance bytes); a soundbank holds audio that deflate
      shrinks by a few times at most, so 100 is far above any real package;
    - a damaged or truncated package fails: only the archive's end ends the entries, a warning
      lets the entry through, and every other header answer is an error; a tar archive must
      end in its end-of-archive blocks and a zip archive in its central directory, so one cut
      between two entries fails too;
    - a soundbank file that does not read back as a soundbank archive fails the package, and
      so does one whose name the file system cannot hold;
    - a package that does not fit the disk, by the free space asked for at the start or by a
      write that the disk refuses (ENOSPC, EDQUOT), fails as such (describeFullDisk).

    No state; any thread (the download thread in the program).
*/
struct PackageExtractor
{
    struct Options
    {
        /** libarchive's read block for the package file. */
        size_t blockSize = 1024;
        double maxUnpackedRatio = 100.0;
        juce::int64 minUnpackedAllowance = (juce::int64) 64 * 1024 * 1024;
        /** The bytes free on the soundbank folder's volume, asked once per package; empty:
            what the file system reports (juce::File::getBytesFreeOnVolume). */
        std::function<juce::int64 (const juce::File& soundbankFolder)> getBytesFreeOnVolume;
        /** Told the soundbank files the package installs, once they are all unpacked and
            checked, before the first of them replaces anything (the install journal). */
        std::function<void (const std::vector<juce::File>& files)> beforeCommit;
    };

    /** The first error's text for the log ("Error opening archive: <reason>" and so on),
        empty on success; files holds the soundbank files installed, in archive order (none
        after an error). userText is the user's text of a failure that has one of its own
        (nameTooLongText, describeFullDisk), else empty: the caller's text for a failed
        extraction. diskFull tells a package that does not fit the soundbank folder's disk. */
    struct Outcome
    {
        juce::String error;
        std::vector<juce::File> files;
        juce::String userText;
        bool diskFull = false;
    };

    /** The user's text when a soundbank file's name is longer than the soundbank folder's
        file system allows (255 bytes on most). */
    static constexpr const char* nameTooLongText =
        "A file name in the soundbank package is longer than the soundbank folder's file system "
        "allows (E04)";

    /** The user's text when the unpacked soundbank files do not fit the free space of the
        soundbank folder's disk, as its free space said before or as a write found. */
    static juce::String describeFullDisk (const juce::File& soundbankFolder)
    {
        return "Not enough free space on the disk to unpack the soundbank into "
               + soundbankFolder.getFullPathName().quoted() + " (E07)";
    }

    static Outcome extract (const juce::File& package, const juce::File& soundbankFolder,
                            const Options& options);
    static Outcome extract (const juce::File& package, const juce::File& soundbankFolder)
    {
        return extract (package, soundbankFolder, Options{});
    }

    /** The copy buffer, in bytes, through which every soundbank file is written whole buffers
        at a time. */
    static constexpr int copyBufferSize = 16834;

    /** The most entries a package may hold, folders and skipped entries included. */
    static constexpr int maxEntries = 10000;

    /** The most components an entry's path may have ("Bank/Drums.sonivo" has two). */
    static constexpr int maxPathDepth = 32;
};
