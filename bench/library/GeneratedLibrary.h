#pragma once

#include <juce_core/juce_core.h>

namespace sonivo::bench
{
/** The benchmarks' library of 100,000 samples in 200 soundbanks, generated once per run: 200
    archives of 500 WAV members each (a few frames of generated audio; the queries never read
    audio) whose names follow the sample-name grammar, spread over the instrument vocabulary,
    tempos 60 to 179 with one in ten a one-shot, 24 keys and five serial prefixes with their
    genres, in 25 folders per soundbank. Every archive is imported into the library file; a
    fifth of the samples then get one or two of 40 tags and one in twelve a rating, as users
    would set them.

    The file becomes the process's default database. An existing file is reused as it is (its
    archives are not made again). The archives stay in a temporary folder until destruction. */
struct GeneratedLibrary
{
    static constexpr int numBanks = 200;
    static constexpr int foldersPerBank = 25;
    static constexpr int samplesPerFolder = 20;

    explicit GeneratedLibrary (const juce::File& databaseFile);
    ~GeneratedLibrary ();

    juce::File folder;
    juce::String failure;
};
} // namespace sonivo::bench
