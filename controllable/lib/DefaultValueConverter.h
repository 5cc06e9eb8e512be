#pragma once

#include "controllable/api/ValueConverter.h"

namespace tvnControllableLib
{
/** The converter every parameter type supplies by default.

    Numbers are written in the printf "%g" form (six significant digits), bools as "true" and
    "false". Text is parsed leniently: the leading number counts, anything else gives 0; the
    texts "true", "yes", "on", "1" and "1.0" (any case) read as true. Doubles become ints by
    rounding halves to even, and bools above 0.5. Every conversion succeeds.

    Other converters derive from this one and override some conversions.

    Lifecycle: reference counted, shared. Threads: any; the unset text is fixed at construction.
*/
class DefaultValueConverter : public tvnControllableAPI::ValueConverter
{
public:
    explicit DefaultValueConverter (const juce::String& unsetText = {});

    int textToText (const juce::String& in, juce::String& out) const override;
    int doubleToText (const double& in, juce::String& out) const override;
    int intToText (const int& in, juce::String& out) const override;
    int boolToText (const bool& in, juce::String& out) const override;

    int textToDouble (const juce::String& in, double& out) const override;
    int doubleToDouble (const double& in, double& out) const override;
    int intToDouble (const int& in, double& out) const override;
    int boolToDouble (const bool& in, double& out) const override;

    int textToInt (const juce::String& in, int& out) const override;
    int doubleToInt (const double& in, int& out) const override;
    int intToInt (const int& in, int& out) const override;
    int boolToInt (const bool& in, int& out) const override;

    int textToBool (const juce::String& in, bool& out) const override;
    int doubleToBool (const double& in, bool& out) const override;
    int intToBool (const int& in, bool& out) const override;
    int boolToBool (const bool& in, bool& out) const override;

    juce::String getUnsetText() const override;

private:
    const juce::String unsetText;
};
} // namespace tvnControllableLib
