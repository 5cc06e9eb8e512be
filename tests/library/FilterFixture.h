#pragma once

#include "library/archive/SonivoSoundbankProvider.h"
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

    /** Writes an archive of that title and serial holding a short sine at each path and
        imports it (the soundbank's root folder released); the grammar's diagnostics are
        swallowed. */
    SoundbankImportResult importBank (const juce::String& title, const juce::String& serial,
                                      const juce::StringArray& wavPaths,
                                      const SonivoSoundbankProvider::RowsStep& beforeCommit = {});

    SchemaDatabase db;
    TempFolder files;
};

/** The ids, in order, of the samples the browser's search condition selects for the text in
    the default database, narrowed by the search index when useIndex is set. */
juce::StringArray searchSampleIds (const juce::String& text, bool useIndex);
} // namespace sonivo::test
