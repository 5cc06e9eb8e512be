#include "engine/settings/OutputBusValueConverter.h"

int OutputBusValueConverter::intToText (const int& in, juce::String& out) const
{
    // In 64 bits: a setting without bounds can hold any int that a file gave it.
    const auto first = 2 * (juce::int64) in + 1;
    out = "Out " + juce::String (first) + "-" + juce::String (first + 1);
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
        // At most 9 digits each, so that neither the numbers nor a + 1 can overflow.
        const auto isBusNumber = [] (const juce::String& digits)
        {
            return digits.isNotEmpty() && digits.length() <= 9
                   && digits.containsOnly ("0123456789");
        };
        if (isBusNumber (first) && isBusNumber (second))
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
