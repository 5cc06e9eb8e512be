#pragma once

#include "tests/library/ArchiveWriter.h"
#include "tests/library/TempDatabase.h"

namespace sonivo::test
{
/** A mono 16-bit WAV file of a sine wave, generated with JUCE's WAV writer. */
juce::MemoryBlock makeSineWav (double frequencyHz, double seconds, double sampleRate = 44100.0);

/** An "Info.plist" text: a plist document whose dict holds the pairs as key/string elements,
    in order. */
juce::String makeInfoPlist (const juce::StringPairArray& pairs);

/** A realistic soundbank: "Info.plist" (title "Harbour Lights Grooves", serial "90010042"),
    WAV loops and one-shots of generated sines in nested folders, a mix folder and a readme. */
ArchiveTree makeHarbourLightsBank();

/** A library file in a temporary folder, brought to the current schema. */
class SchemaDatabase : public TempDatabase
{
public:
    SchemaDatabase();
};

/** A folder under the test's temporary HOME, deleted afterwards. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};
} // namespace sonivo::test
