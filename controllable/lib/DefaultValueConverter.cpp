/*
 * Converts between text, double, int and bool with one method per direction. The result goes to
 * out and the return value is a status, which is 0 everywhere except when doubleToInt cannot round
 * its input. The methods keep no state between calls.
 */
#include "controllable/lib/DefaultValueConverter.h"

#include "controllable/api/ValueStatus.h"
#include "controllable/lib/IntConversion.h"

#include <cstdio>

namespace tvnControllableLib
{
DefaultValueConverter::DefaultValueConverter (const juce::String& unset) : unsetText (unset)
{
}

int DefaultValueConverter::textToText (const juce::String& in, juce::String& out) const
{
    out = in;
    return 0;
}

int DefaultValueConverter::doubleToText (const double& in, juce::String& out) const
{
    // Six significant digits with sign, point and exponent stay well below 64 characters. Digits
    // beyond the sixth are lost: 1234567 becomes 1.23457e+06, so a value can change on its way
    // through text and back.
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%g", in);
    out = juce::String (buffer);
    return 0;
}

int DefaultValueConverter::intToText (const int& in, juce::String& out) const
{
    out = juce::String (in);
    return 0;
}

int DefaultValueConverter::boolToText (const bool& in, juce::String& out) const
{
    out = in ? "true" : "false";
    return 0;
}

int DefaultValueConverter::textToDouble (const juce::String& in, double& out) const
{
    // Text without a leading number gives 0 with status 0, so the status does not tell "abc" from
    // "0".
    out = in.getDoubleValue();
    return 0;
}

int DefaultValueConverter::doubleToDouble (const double& in, double& out) const
{
    out = in;
    return 0;
}

int DefaultValueConverter::intToDouble (const int& in, double& out) const
{
    out = (double) in;
    return 0;
}

int DefaultValueConverter::boolToDouble (const bool& in, double& out) const
{
    out = in ? 1.0 : 0.0;
    return 0;
}

int DefaultValueConverter::textToInt (const juce::String& in, int& out) const
{
    // The leading decimal integer as atoi reads it; out-of-range numbers saturate instead of
    // being undefined as they are for atoi.
    out = IntConversion::readLeading (in);
    return 0;
}

int DefaultValueConverter::doubleToInt (const double& in, int& out) const
{
    return IntConversion::roundSaturated (in, out) ? 0 : tvnControllableAPI::ValueStatus::notFinite;
}

int DefaultValueConverter::intToInt (const int& in, int& out) const
{
    out = in;
    return 0;
}

int DefaultValueConverter::boolToInt (const bool& in, int& out) const
{
    out = in ? 1 : 0;
    return 0;
}

int DefaultValueConverter::textToBool (const juce::String& in, bool& out) const
{
    // The whole text must match, with no trimming and no number parsing: "2", "1.00" and " true"
    // are all false.
    out = in.equalsIgnoreCase ("true") || in.equalsIgnoreCase ("yes") || in.equalsIgnoreCase ("on")
          || in == "1" || in == "1.0";
    return 0;
}

int DefaultValueConverter::doubleToBool (const double& in, bool& out) const
{
    // Exactly 0.5 is false, and so is NaN because the comparison fails. Negative numbers differ
    // from intToBool: -1.0 is false here while the int -1 is true.
    out = in > 0.5;
    return 0;
}

int DefaultValueConverter::intToBool (const int& in, bool& out) const
{
    out = in != 0;
    return 0;
}

int DefaultValueConverter::boolToBool (const bool& in, bool& out) const
{
    out = in;
    return 0;
}

juce::String DefaultValueConverter::getUnsetText() const
{
    return unsetText;
}
} // namespace tvnControllableLib
