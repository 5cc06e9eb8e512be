/*
 * Formats a tempo by rounding to one decimal first, so 119.96 becomes "120.0" and then "120".
 */
#include "audiokit/core/OutputBpmConverter.h"

namespace tvnControllableAudio
{
int OutputBpmConverter::doubleToText (const double& in, juce::String& out) const
{
    const juce::String text (in, 1);
    out = text.endsWith (".0") ? text.upToFirstOccurrenceOf (".0", false, false) : text;
    return 0;
}
} // namespace tvnControllableAudio
