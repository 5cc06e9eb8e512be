/*
 * Supplies the key list, in which letter case alone separates major from minor.
 */
#include "library/schema/KeyNames.h"

juce::StringArray getKeyNames()
{
    return { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
             "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b",
             " (N/A)" };
}
