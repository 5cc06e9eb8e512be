/*
 * Feeds a table of sample file names to the grammar's parser and compares track number,
 * abbreviation, tempo, one-shot flag and key with the expected values. The key takes two steps:
 * parse gives a candidate, which finalKey then accepts or refuses for an instrument family.
 * Messages on stderr are part of the expected result, so each case runs under its own capture. A
 * second test hands candidates straight to finalKey.
 */
#include "library/archive/SampleNameGrammar.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

namespace
{
struct GrammarCase
{
    const char* fileName;
    // Input to finalKey, not a result of parse: 01Bas120_C_1.wav keeps its C with the family Bass
    // but gets no key with percussion.
    const char* family;
    int track;
    const char* abbreviation;
    int bpm;
    bool oneShot;
    const char* key;
    const char* diagnostic; // the stderr text, "" for none
};

// The last name is split into two literals because a hex escape takes in every hex digit that
// follows, so 120 would become part of \xa9.
const GrammarCase grammarCases[] = {
    // The worked examples.
    { "01Bas120_C_1.wav", "Bass", 1, "Bas", 120, false, "C", "" },
    { "07Gtr095-a#_2.wav", "Guitar", 7, "Gtr", 95, false, "a#", "" },
    { "09Bas100-a_1.wav", "Bass", 9, "Bas", 100, false, "a", "" },
    { "A_03Syn140_4-4_F#_3.wav", "Keys", 3, "Syn", 140, false, " (N/A)", "" },
    { "05mix100_Verse_1.wav", "Basics", 5, "mix", 100, false, " (N/A)", "" },
    { "03Pno090Dm.wav", "Keys", 3, "Pno", 90, false, " (N/A)", "" },
    { "12Drm128_s.wav", "Drums", 12, "Drm", 0, true, " (N/A)", "" },
    { "00Kck000_s_hit.wav", "Drums", 0, "Kck", 0, true, " (N/A)", "00Kck000_s_hit.wavTRACK ID == 0\n" },
    { "04Kik128_C_1.wav", "Drums", 4, "Kik", 128, false, " (N/A)", "" },
    // Edge cases.
    { "ab", "OTHER", 0, "", 0, false, " (N/A)", "abTRACK ID == 0\n" },
    { "a", "OTHER", 0, "", 0, false, " (N/A)", "aTRACK ID == 0\n" },
    { "", "OTHER", 0, "", 0, false, " (N/A)", "TRACK ID == 0\n" },
    { "02B4s120_C_1.wav", "OTHER", 2, "B4s", 120, false, "C", "02B4s120_C_1.wav : InstrumentAbbr constains number : B4s\n" },
    { "12Drm128_s.WAV", "Bass", 12, "Drm", 128, false, " (N/A)", "" },
    { "13Bas128_G_s.WAV", "Bass", 13, "Bas", 128, false, " (N/A)", "" },
    { "01Bas1205A_1.wav", "Bass", 1, "Bas", 120, false, "A", "" },
    { "01Bas1200A_1.wav", "Bass", 1, "Bas", 120, false, " (N/A)", "" },
    { "01Bas120_Riff-a_2.wav", "Bass", 1, "Bas", 120, false, "a", "" },
    { "01Bas120_Riffa_2.wav", "Bass", 1, "Bas", 120, false, " (N/A)", "" },
    { "01Bas120_X-a_2.wav", "Bass", 1, "Bas", 120, false, " (N/A)", "" },
    { "01Bas120_C_1.wav", "percussion", 1, "Bas", 120, false, " (N/A)", "" },
    { "01Bas120_C#_4.wav", "drums", 1, "Bas", 120, false, " (N/A)", "" },
    { "01Bas120_Groove-g#_1.wav", "Bass", 1, "Bas", 120, false, "g#", "" },
    { "01Bas120_Loop_H_1.wav", "Bass", 1, "Bas", 120, false, " (N/A)", "" },
    { "01Bas120_Loop-f_7.wav", "Bass", 1, "Bas", 120, false, " (N/A)", "" },
    { "01Bas120_Loop-E", "Bass", 1, "Bas", 120, false, "E", "" },
    { "01Bas 95_c_1.wav", "Bass", 1, "Bas", 95, false, "c", "" },
    { "-3Bas120_C_1.wav", "Bass", -3, "Bas", 120, false, "C", "" },
    { "01Bas120_x_s_y_C_1.wav", "Bass", 1, "Bas", 0, true, " (N/A)", "" },
    { "01Ba\xc3\xa9" "120_C_1.wav", "OTHER", 1, "Ba\xc3\xa9", 120, false, "C", "" },
};
} // namespace

TEST (SampleNameGrammar, FileNamesYieldTrackAbbreviationTempoOneShotAndKey)
{
    for (const auto& c : grammarCases)
    {
        const auto fileName = juce::String::fromUTF8 (c.fileName);
        SCOPED_TRACE (fileName + " / " + c.family);

        // Must stand before the call of parse, and be new for each case, so that the text holds
        // this name's messages alone.
        sonivo::test::StderrCapture capture;
        const auto attributes = SampleNameGrammar::parse (fileName);
        // One-shots bypass finalKey and get noKey whatever the name holds: 01Bas120_x_s_y_C_1.wav
        // contains a C but ends without a key.
        const auto key = attributes.isOneShot ? juce::String (SampleNameGrammar::noKey)
                                              : SampleNameGrammar::finalKey (attributes.keyCandidate, c.family);

        EXPECT_EQ (attributes.trackNumber, c.track);
        EXPECT_EQ (attributes.instrumentAbbreviation, juce::String::fromUTF8 (c.abbreviation));
        EXPECT_EQ (attributes.bpm, c.bpm);
        EXPECT_EQ (attributes.isOneShot, c.oneShot);
        EXPECT_EQ (key, c.key);
        EXPECT_EQ (capture.text(), c.diagnostic);
        // The flag has to agree with the output: set exactly when a message is expected.
        EXPECT_EQ (attributes.diagnosed, std::string (c.diagnostic).size() > 0);
    }
}

TEST (SampleNameGrammar, OnlyTheTwentyFourKeyNamesAreKeys)
{
    for (const auto* candidate : { "C", "c#", "A#", "b", "F#" })
        EXPECT_EQ (SampleNameGrammar::finalKey (candidate, "Keys"), candidate);

    // Near misses: a flat, a mode suffix, an inner space or a trailing number turns a valid key
    // letter into no key.
    for (const auto* candidate : { "", "H", "Cb", "Am", "c #", "cm", "C_1" })
        EXPECT_EQ (SampleNameGrammar::finalKey (candidate, "Keys"), " (N/A)") << candidate;
}
