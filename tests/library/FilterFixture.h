#pragma once

#include "library/items/SonivoLibraryItem.h"
#include "tests/library/TestSoundbanks.h"

#include <gtest/gtest.h>

namespace sonivo::test
{
/** A library file filled by importing two generated soundbank archives: "Harbour Lights
    Grooves" (makeHarbourLightsBank) and "Rock 'n' Roll Drums" (serial prefix 9002, genre
    "Hip Hop"), whose folder "Loops/Kit A" holds samples and the subfolder "Fills", and whose
    folder "Loops/Deep" holds samples only in its subfolder "Deeper". Tags and ratings are set
    afterwards, as the user would: "Tom's pick" on two samples, "dark" on three, and ratings on
    three samples. */
class FilterFixture : public ::testing::Test
{
protected:
    FilterFixture();

    /** The id of the sample of that file name. */
    juce::int64 sampleId (const juce::String& sampleName) const;

    /** Name and (for filter items) whether it holds samples, as "name|flag", of each item. */
    static juce::StringArray describe (const SonivoLibraryItem::Array& items);

    /** The names of the items. */
    static juce::StringArray namesOf (const SonivoLibraryItem::Array& items);

    SchemaDatabase db;
    TempFolder files;
};
} // namespace sonivo::test
