#pragma once

#include "library/items/SoundbankSample.h"

namespace sonivo::test
{
/** Every field of a sample row, joined by "|": what two lists must agree on row by row. */
inline juce::String describeSampleRow (SonivoLibraryItem& item)
{
    auto& s = dynamic_cast<SoundbankSample&> (item);
    juce::StringArray fields;
    for (const auto& field :
         { s.getName(), juce::String (s.getId()), s.getUrl(), s.instrAbbr, s.family, s.instrumentName, s.shortName, s.key,
           juce::String (s.bpm), juce::String ((int) s.isSingle), juce::String ((int) s.isConstructionKit),
           juce::String (s.soundbankId) })
        fields.add (field);
    return fields.joinIntoString ("|");
}

/** The folder part of a sample's URL: the order of sample lists by folder URL is told by it. */
inline juce::String folderOfSample (SonivoLibraryItem& sample)
{
    return sample.getUrl().upToLastOccurrenceOf ("/", false, false);
}
} // namespace sonivo::test
