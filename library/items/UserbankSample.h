#pragma once

#include "library/items/SonivoLibraryItem.h"

/** One loop slot of a userbank: the loop index and the sample URL or file path the loop held
    when the userbank was saved, named after the loop's keyboard key and the sample's file
    name (" C1 - Kick").

    Lifecycle: created by its userbank when it lists its slots; dies with the last holder.
    Threads: as SonivoLibraryItem.
*/
class UserbankSample : public SonivoLibraryItem
{
public:
    UserbankSample (SonivoLibraryItem* userbank, const juce::String& slotName, int loopIndexOfSlot,
                    const juce::String& urlOfSample);

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override { name = newName; }
    int getItemType() const override { return userbankSampleType; }
    bool isSample() const override { return true; }
    bool containsSamples() const override { return false; }
    Array& getChildren() override;
    juce::int64 getId() const override { return loopIndex; }
    juce::String getDescription() const override { return juce::String (loopIndex); }
    juce::String getUrlScheme() const override { return "usersample:"; }

    int getLoopIndex() const noexcept { return loopIndex; }
    const juce::String& getSampleUrl() const noexcept { return sampleUrl; }

    /** The slot name of a loop holding a sample: the key's note name and octave (loop index
        / 12 + 1) padded on the left with blanks to three characters, " - ", then the text
        after the URL's last "/" without its last ".wav" (any letter case). */
    static juce::String makeSlotName (int loopIndex, const juce::String& sampleUrl);

private:
    int loopIndex;
    juce::String sampleUrl;
};
