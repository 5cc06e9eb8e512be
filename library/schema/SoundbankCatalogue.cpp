/*
 * Turns built-in text rows into a map from serial prefix to genre text, and supplies a separate
 * fixed list of prefixes for SQL. The rows are joined into one text first, so the built-in data
 * passes through the same parser that callers can use on their own text.
 */
#include "library/schema/SoundbankCatalogue.h"

namespace
{
// Serial prefix, title, genres.
const char* const catalogueRows[] = {
    R"(9001,"Harbour Lights Grooves","House - Deep House")",
    R"(9002,"Copper Lantern Beats","Hip Hop")",
    R"(9003,"","Ambient - Cinematic")",
    R"(,,)",
    R"(9004,"Midnight Orchard","Pop - Rock")",
    R"(9005,"Paper Kite Percussion, Volume 1","World - Latin - Percussion")",
    R"(9006,"Salt Flat Strings","Orchestral")",
    R"(9007,"Quiet Engine","Techno - Minimal")",
    R"(9008,"Velvet Static","Chillout")",
    R"(,,)",
    R"(9009,"Glass Meadow Keys","Jazz - Soul")",
    R"(9010,"Ember Trail","Drum & Bass")",
    R"(9011,"Tin Roof Sessions","Country - Folk")",
    R"(9012,"Loose Thread Breaks","Breakbeat - Funk")",
};

juce::String catalogueText()
{
    juce::String text;
    for (const auto* row : catalogueRows)
        text << row << "\r\n";
    return text;
}
} // namespace

juce::StringPairArray parseSoundbankCatalogue (const juce::String& text)
{
    juce::StringPairArray genres (true);

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.trim().isEmpty() || line == ",,")
            continue;

        // The quotes stay in the tokens; a comma inside a quoted title does not split.
        const auto tokens = juce::StringArray::fromTokens (line, ",", "\"");
        // The row for 9005 splits into three tokens despite the comma in its title, and stores
        // "World - Latin - Percussion" without quotes. A row with fewer than three columns stores
        // an empty genre, since an index past the end yields an empty string.
        genres.set (tokens[0], tokens[2].unquoted().trim());
    }

    return genres;
}

juce::StringPairArray SoundbankCatalogue()
{
    static const juce::StringPairArray catalogue = parseSoundbankCatalogue (catalogueText());
    return catalogue;
}

const juce::String& getRandomEnabledSerialPrefixes()
{
    // This list is not derived from the catalogue rows, so a change to one does not reach the
    // other.
    static const juce::String prefixes = " (9001, 9002, 9004, 9005, 9007, 9009, 9012)";
    return prefixes;
}
