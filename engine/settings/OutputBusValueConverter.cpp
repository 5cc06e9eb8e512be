#include "engine/settings/OutputBusValueConverter.h"

int OutputBusValueConverter::intToText (const int& in, juce::String& out) const
{
    out = "Out " + juce::String (2 * in + 1) + "-" + juce::String (2 * in + 2);
    return 0;
}

int OutputBusValueConverter::textToInt (const juce::String& in, int& out) const
{
    // The settings file and state texts hold the bus's name, which must read back as its index.
    const auto text = in.trim();
    if (text.startsWithIgnoreCase ("Out "))
    {
        const auto pair = text.substring (4).trim();
        const auto first = pair.upToFirstOccurrenceOf ("-", false, false).trim();
        const auto second = pair.fromFirstOccurrenceOf ("-", false, false).trim();
        if (first.containsOnly ("0123456789") && second.containsOnly ("0123456789") && first.isNotEmpty()
            && second.isNotEmpty())
        {
            const int a = first.getIntValue();
            if (a >= 1 && a % 2 == 1 && second.getIntValue() == a + 1)
            {
                out = (a - 1) / 2;
                return 0;
            }
        }
    }
    return DefaultValueConverter::textToInt (in, out);
}
