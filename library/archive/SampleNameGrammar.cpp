/*
 * Reads a sample's attributes out of its file name by position. parse cuts track number,
 * abbreviation and tempo off the front one after another, each step working on the remainder the
 * last one left, and hands what is left to keyCandidateOf. The candidate is a guess: finalKey,
 * called once the instrument family is known, decides whether it is stored. Names that are too
 * short give empty parts, not errors.
 */
#include "library/archive/SampleNameGrammar.h"

#include "library/items/LeadingInteger.h"
#include "library/schema/KeyNames.h"

#include <cstdio>

namespace SampleNameGrammar
{
const char* const noKey = " (N/A)";

namespace
{
void writeDiagnostic (const juce::String& line)
{
    std::fputs ((line + "\n").toRawUTF8(), stderr);
    std::fflush (stderr);
}

// The character at index, or 0 past the end (juce::String::operator[] must not go there).
juce::juce_wchar charAt (const juce::String& text, int index)
{
    return index < text.length() ? text[index] : 0;
}

bool isKeyName (const juce::String& text)
{
    static const juce::StringArray keyNames = getKeyNames();
    return keyNames.contains (text, false);
}

juce::String keyCandidateOf (juce::String remainder)
{
    const auto extension = remainder.lastIndexOfIgnoreCase (".wav");
    if (extension >= 0)
        remainder = remainder.substring (0, extension);

    // Supplies a part suffix where none is present, so that the cut at the last "_" below removes
    // a suffix and not part of the key: "-a#" becomes "-a#_1", then "-a#" again.
    if (! (remainder.endsWith ("_1") || remainder.endsWith ("_2") || remainder.endsWith ("_3")
           || remainder.endsWith ("_4")))
        remainder << "_1";

    const auto r = remainder.upToLastOccurrenceOf ("_", false, false);
    juce::String candidate;

    if (r.isNotEmpty())
    {
        // Steps back over a sharp to the letter and accepts it only after a separator or digit: in
        // "-a#" k goes from 2 to 1, r[0] is "-", and the candidate is "a#".
        auto k = r.length() - 1;
        if (r[k] == '#')
            --k;

        if (k >= 1)
        {
            const auto before = r[k - 1];
            if (before == '-' || before == '_' || (before >= '1' && before <= '9'))
                candidate = r.substring (k);
        }
    }

    if (! isKeyName (candidate))
        candidate = remainder.fromLastOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("_1", false, false);

    return candidate;
}
} // namespace

Attributes parse (const juce::String& fileName)
{
    Attributes attributes;

    // A name like "1_07Gtr095" has its track number after the underscore: characters 2 and 3 give
    // "07", and the remainder starts at "Gtr".
    const auto track = charAt (fileName, 1) == '_' ? fileName.substring (2, 4) : fileName.substring (0, 2);
    auto remainder = track.isEmpty() ? fileName : fileName.substring (fileName.indexOf (track) + track.length());

    attributes.trackNumber = readLeadingInteger (track);
    if (attributes.trackNumber == 0)
    {
        writeDiagnostic (fileName + "TRACK ID == 0");
        attributes.diagnosed = true;
    }

    attributes.instrumentAbbreviation = remainder.substring (0, 3);
    remainder = remainder.substring (3);
    if (attributes.instrumentAbbreviation.containsAnyOf ("0123456789"))
    {
        writeDiagnostic (fileName + " : InstrumentAbbr constains number : " + attributes.instrumentAbbreviation);
        attributes.diagnosed = true;
    }

    attributes.bpm = readLeadingInteger (remainder.substring (0, 3));
    remainder = remainder.substring (3);

    if (charAt (remainder, 0) == '_' && charAt (remainder, 2) == '-' && charAt (remainder, 4) == '_')
        remainder = remainder.substring (5);

    if (remainder.contains ("_s_") || remainder.endsWith ("_s.wav"))
    {
        attributes.isOneShot = true;
        attributes.bpm = 0;
        attributes.keyCandidate = noKey;
        return attributes;
    }

    attributes.keyCandidate = keyCandidateOf (remainder);
    return attributes;
}

juce::String finalKey (const juce::String& keyCandidate, const juce::String& family)
{
    if (isKeyName (keyCandidate) && ! family.equalsIgnoreCase ("Drums") && ! family.equalsIgnoreCase ("Percussion"))
        return keyCandidate;

    return noKey;
}
} // namespace SampleNameGrammar
