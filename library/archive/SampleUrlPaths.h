#pragma once

#include "library/archive/VXFileArchiveReader.h"

/** The path part of the URL that the import gives each WAV member of an archive, and the way
    back from such a path to the member.

    The import files a member under its folder path (the part of its path before the last "/";
    a member at the top level is filed in a folder named after itself) and reuses a folder
    whose name differs only in letter case from one met before. Its URL path is therefore not
    always the member's own path: "kick.wav" at the top level becomes "kick.wav/kick.wav", and
    "drums/b.wav" after "Drums/a.wav" becomes "Drums/b.wav". Both the import and the stream
    lookup go through this one class, so every URL the import writes opens its member again.

    Lifecycle: one object per walk over an archive's members in stored order.
    Threads: a plain value.
*/
class SampleUrlPaths
{
public:
    /** True for the members the import turns into samples: paths ending in ".wav" (any case). */
    static bool isSampleMember (const juce::String& memberPath);

    /** The part before the last "/", or the whole path when it has none. */
    static juce::String folderPathOf (const juce::String& memberPath);

    /** The part after the last "/", or the whole path when it has none. */
    static juce::String fileNameOf (const juce::String& memberPath);

    /** The URL path of the next sample member in stored order: its folder path with every
        folder spelled as first met, "/", its file name. */
    juce::String add (const juce::String& memberPath);

    /** The index in entryPaths of the first sample member whose URL path equals urlPath
        exactly, or -1. */
    static int findMember (const VXArchive::VXFileArchiveReader& reader, const juce::String& urlPath);

private:
    juce::HashMap<juce::String, juce::String> spellings; // lower-case folder path -> as first met
};
