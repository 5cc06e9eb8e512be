/*
 * Converts between a loop's tempo factor and the text shown for it, both ways through the output
 * tempo as it reads at the moment of the call.
 */
#include "engine/core/RelativeBpmConverter.h"

#include <cstdio>

RelativeBpmConverter::RelativeBpmConverter (tvnControllableAPI::Parameter* outputBpmParameter)
{
    if (outputBpmParameter != nullptr)
        outputBpm.attach (outputBpmParameter->getValue ());
}

int RelativeBpmConverter::doubleToText (const double& in, juce::String& out) const
{
    char text[64];
    // At an output tempo of 125, a factor of 0.5 stays "62.50", while 1.0 gives "125.00" and is
    // cut to "125".
    std::snprintf (text, sizeof (text), "%.2f", in * outputBpm.get ());
    out = text;
    if (out.endsWith (".00"))
        out = out.upToFirstOccurrenceOf (".00", false, false);
    return 0;
}

int RelativeBpmConverter::textToDouble (const juce::String& in, double& out) const
{
    const double bpm = in.replaceCharacter (',', '.').getDoubleValue ();
    const double output = outputBpm.get ();
    out = bpm > 0.0 && output > 0.0 ? bpm / output : 1.0;
    return 0;
}
