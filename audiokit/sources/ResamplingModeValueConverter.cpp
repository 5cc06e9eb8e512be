/*
 * Translates mode numbers to text and back through one shared name table, so a renamed mode
 * changes both directions.
 */
#include "audiokit/sources/ResamplingModeValueConverter.h"

namespace tvnControllableAudio
{
const juce::String& ResamplingModeValueConverter::modeName (int mode)
{
    // Static because callers receive a reference into it.
    static const juce::String names[4] = {"Vari-Speed", "Sliced", "Looped", "Pitch-Speed"};
    return names[mode >= 0 && mode < 4 ? mode : 2];
}

int ResamplingModeValueConverter::intToText (const int& in, juce::String& out) const
{
    out = modeName (in);
    return 0;
}

int ResamplingModeValueConverter::textToInt (const juce::String& in, int& out) const
{
    out = 2;
    // 2 is left out because out already holds it.
    for (int mode : {0, 1, 3})
        if (in == modeName (mode))
            out = mode;
    return 0;
}
} // namespace tvnControllableAudio
