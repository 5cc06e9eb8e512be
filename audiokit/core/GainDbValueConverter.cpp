/*
 * Converts between a decibel gain and its text, choosing the precision by the size of the
 * unrounded value.
 */
#include "audiokit/core/GainDbValueConverter.h"

#include <cmath>

namespace tvnControllableAudio
{
int GainDbValueConverter::doubleToText (const double& in, juce::String& out) const
{
    juce::String text (in > 0.0 ? "+" : "");
    // The test precedes rounding: 9.96 gives "+10.0dB", while 10.5 gives "+10dB".
    if (in >= 10.0 || in <= -10.0)
        text << juce::String ((juce::int64) std::nearbyint (in)); // halves to even
    else
        text << juce::String (in, 1);
    out = text + "dB";
    return 0;
}

int GainDbValueConverter::textToDouble (const juce::String& in, double& out) const
{
    // Text without "dB" is parsed whole.
    out = in.upToFirstOccurrenceOf ("dB", false, false).trimStart().getDoubleValue();
    return 0;
}
} // namespace tvnControllableAudio
