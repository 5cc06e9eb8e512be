/*
 * Formats a number by scaling it and appending the unit, and reads it back by stripping the unit
 * and dividing by the same factor.
 */
#include "controllable/lib/UnitAppendingConverter.h"

#include "controllable/api/ValueStatus.h"
#include "controllable/lib/IntConversion.h"

#include <cmath>

namespace tvnControllableLib
{
UnitAppendingConverter::UnitAppendingConverter (const juce::String& u, int d, bool plus, double f)
    : unit (u), decimals (d), showPlus (plus), factor (f)
{
}

int UnitAppendingConverter::doubleToText (const double& in, juce::String& out) const
{
    const double scaled = in * factor;
    // Zero decimals needs its own branch, since juce::String would then print as many digits as
    // required; llround takes 2.5 to 3 and -2.5 to -3.
    juce::String number = decimals > 0 ? juce::String (scaled, decimals)
                                       : juce::String ((juce::int64) std::llround (scaled));
    // The sign is tested before rounding, so 0.001 with factor 1 and two decimals shows as
    // "+0.00".
    if (showPlus && in > 0.0)
        number = "+" + number;
    out = number + unit;
    return 0;
}

int UnitAppendingConverter::intToText (const int& in, juce::String& out) const
{
    juce::String number ((juce::int64) std::llround ((double) in * factor));
    if (showPlus && in > 0)
        number = "+" + number;
    out = number + unit;
    return 0;
}

int UnitAppendingConverter::textToDouble (const juce::String& in, double& out) const
{
    const auto number = unit.isEmpty() ? in : in.replace (unit, {}, true);
    // Text without a leading number reads as 0 and still returns success.
    out = number.trim().getDoubleValue() / factor;
    return 0;
}

int UnitAppendingConverter::textToInt (const juce::String& in, int& out) const
{
    const auto number = unit.isEmpty() ? in : in.replace (unit, {}, true);
    // The division may leave a fraction, such as 250 / 100 = 2.5, hence the rounding step below.
    const double scaled = (double) IntConversion::readLeading (number.trim()) / factor;
    if (! IntConversion::roundSaturated (scaled, out))
        return tvnControllableAPI::ValueStatus::notFinite;
    return 0;
}
} // namespace tvnControllableLib
