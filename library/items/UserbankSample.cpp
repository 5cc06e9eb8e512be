/*
 * Represents one saved loop slot as an item without children, and forms the slot's name from its
 * loop index and sample URL.
 */
#include "library/items/UserbankSample.h"

UserbankSample::UserbankSample (SonivoLibraryItem* userbank, const juce::String& slotName, int loopIndexOfSlot,
                                const juce::String& urlOfSample)
    : loopIndex (loopIndexOfSlot), sampleUrl (urlOfSample)
{
    parent = userbank;
    name = slotName;
}

SonivoLibraryItem::Array& UserbankSample::getChildren()
{
    static Array noChildren;
    return noChildren;
}

juce::String UserbankSample::makeSlotName (int loopIndex, const juce::String& sampleUrl)
{
    static const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // Index 0 gives "C1" and 13 gives "C#2". The index must not be negative, since it selects from
    // the table.
    const auto key = juce::String (noteNames[loopIndex % 12]) + juce::String (loopIndex / 12 + 1);
    auto fileName = sampleUrl.fromLastOccurrenceOf ("/", false, false);
    const auto wavAt = fileName.toLowerCase().lastIndexOf (".wav");
    // Whatever follows the extension goes too: "Kick.WAV.bak" becomes "Kick".
    if (wavAt >= 0)
        fileName = fileName.substring (0, wavAt);

    return key.paddedLeft (' ', 3) + " - " + fileName;
}
