#pragma once

#include <juce_core/juce_core.h>

/** What a sample's file name says about it. Soundbank archives carry no per-sample metadata:
    the import reads the instrument abbreviation, tempo, one-shot flag and key from names such
    as "07Gtr095-a#_2.wav" (track number, three-character abbreviation, three-digit tempo, free
    text, key, part suffix).

    parse() is a pure function of the name apart from its diagnostic lines on the standard
    error stream (a track number of 0, an abbreviation holding a digit); they never stop the
    import. Nothing fails: any name yields values.

    Threads: any thread.
*/
namespace SampleNameGrammar
{
struct Attributes
{
    int trackNumber = 0;
    juce::String instrumentAbbreviation;
    int bpm = 0;
    bool isOneShot = false;
    juce::String keyCandidate;
    bool diagnosed = false; ///< a diagnostic line was written for this name
};

/** The key stored for a sample without a key: " (N/A)", with its leading blank. */
extern const char* const noKey;

Attributes parse (const juce::String& fileName);

/** The key to store: the candidate when it is a key name and the instrument family is
    neither "Drums" nor "Percussion" (ignoring case), else " (N/A)". */
juce::String finalKey (const juce::String& keyCandidate, const juce::String& family);
} // namespace SampleNameGrammar
