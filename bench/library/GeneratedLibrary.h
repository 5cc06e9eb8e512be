#pragma once

#include <juce_core/juce_core.h>

namespace sonivo::bench
{
/** The benchmarks' library: numSamples samples (100,000 unless asked otherwise) in soundbanks
    of about 500, imported from generated archives whose WAV members hold a few frames of
    generated audio (the browser never reads audio) and whose names follow the sample-name
    grammar: tempos 60 to 179 with one in ten a one-shot, 24 keys, the instrument vocabulary,
    five serial prefixes with their genres.

    Folders have the sizes soundbanks have: loop parts ("Loops/Groove 03/Part 1") of 8 to 96
    samples, one-shot sets ("One Shots/Set 02") of 20 to 150, and in one soundbank in twenty a
    folder of 2,000 ("One Shots/Multisampled Hits" or "Loops/Full Mix Archive"). After the
    imports a fifth of the samples get one or two of 40 tags and one in twelve a rating, as
    users would set them, and the statistics are gathered as after an import.

    The constructor generates the library into databaseFile (reusing the file as it is when it
    exists) and makes it the process's default database; its archives live in a temporary
    folder until destruction. cached() keeps one generated library per size and schema in a
    cache folder, with its archives beside it as files of one byte (they only have to exist for their
    soundbanks to be shown), and generates it only when it is missing. */
struct GeneratedLibrary
{
    static constexpr int defaultSamples = 100000;
    static constexpr int bigFolderSamples = 2000;

    explicit GeneratedLibrary (const juce::File& databaseFile, int numSamples = defaultSamples);
    ~GeneratedLibrary ();

    /** The folder holding "SonivoV3Library.db" of numSamples samples for the current schema,
        generated first when the cache has none (SONIVO_BENCH_CACHE names the cache folder,
        else one in the temporary folder is used). On failure returns a non-existent file and
        sets failure. */
    static juce::File cached (int numSamples, juce::String& failure);

    juce::File folder;
    juce::String failure;
};
} // namespace sonivo::bench
