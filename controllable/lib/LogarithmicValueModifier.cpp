/*
 * Reads turn a stored number into its logarithmic form by dividing natural logarithms, and writes
 * undo that with a power of the base.
 */
#include "controllable/lib/LogarithmicValueModifier.h"

#include <algorithm>
#include <cmath>

namespace tvnControllableLib
{
LogarithmicValueModifier::LogarithmicValueModifier (double b, double s, double r)
    : base (b), scale (s), reference (r)
{
    // Base 1 has logarithm 0, so reads would divide by zero.
    jassert (r > 0.0 && b > 0.0 && b != 1.0);
}

int LogarithmicValueModifier::readDouble (ParameterValue*, const double& in, double& out) const
{
    out = scale * std::log (std::max (epsilon, in) / reference) / std::log (base);
    return 0;
}

int LogarithmicValueModifier::writeDouble (ParameterValue*, const double& in, double& out) const
{
    out = reference * std::pow (base, in / scale);
    return 0;
}

int LogarithmicValueModifier::readInt (ParameterValue*, const int& in, int& out) const
{
    // With base 10, scale 20 and reference 1, an input of 2 gives 6.02 and reads as 6; writeInt
    // takes 6 to 1.995 and so back to 2.
    out = in <= 0 ? 0 : juce::roundToInt (scale * std::log ((double) in / reference) / std::log (base));
    return 0;
}

int LogarithmicValueModifier::writeInt (ParameterValue*, const int& in, int& out) const
{
    out = juce::roundToInt (reference * std::pow (base, (double) in / scale));
    return 0;
}
} // namespace tvnControllableLib
