#pragma once

#include "controllable/lib/DefaultValueConverter.h"

namespace tvnControllableLib
{
/** Shows numbers with a unit: the value times a factor, with a fixed number of decimals,
    followed by the unit text ("-3.00 dB", "+12 st"); positive values get a leading "+" when
    asked for. Reading removes every occurrence of the unit (any case), reads the number and
    divides by the factor. Bools and text keep the default conversions.

    Lifecycle: reference counted, immutable after construction. Threads: any.
*/
class UnitAppendingConverter : public DefaultValueConverter
{
public:
    UnitAppendingConverter (const juce::String& unit, int decimals, bool showPlus, double factor);

    int doubleToText (const double& in, juce::String& out) const override;
    int intToText (const int& in, juce::String& out) const override;
    int textToDouble (const juce::String& in, double& out) const override;
    int textToInt (const juce::String& in, int& out) const override;

protected:
    const juce::String unit;
    const int decimals;
    const bool showPlus;
    const double factor;
};
} // namespace tvnControllableLib
