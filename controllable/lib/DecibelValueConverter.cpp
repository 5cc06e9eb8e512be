/*
 * Treats the bottom of a decibel range specially in both directions of text conversion and leaves
 * other values to UnitAppendingConverter. With a nonempty minus-infinity text, the text written
 * for the floor reads back as exactly the floor.
 */
#include "controllable/lib/DecibelValueConverter.h"

namespace tvnControllableLib
{
DecibelValueConverter::DecibelValueConverter (const juce::String& u, int d, bool plus, double f,
                                              const juce::String& minusInfinity, double fl)
    : UnitAppendingConverter (u, d, plus, f), minusInfinityText (minusInfinity), floor (fl)
{
}

int DecibelValueConverter::doubleToText (const double& in, juce::String& out) const
{
    if (in <= floor)
    {
        out = minusInfinityText + unit;
        return 0;
    }
    return UnitAppendingConverter::doubleToText (in, out);
}

int DecibelValueConverter::textToDouble (const juce::String& in, double& out) const
{
    // An empty text is a prefix of every string, so without the first test all input would read as
    // the floor.
    if (minusInfinityText.isNotEmpty() && in.trim().startsWith (minusInfinityText))
    {
        out = floor;
        return 0;
    }
    return UnitAppendingConverter::textToDouble (in, out);
}
} // namespace tvnControllableLib
