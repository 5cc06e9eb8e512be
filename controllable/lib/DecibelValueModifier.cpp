/*
 * Maps between a stored linear gain and decibels; reads go through toDecibels and writes through
 * toGain, for the double and int forms alike.
 */
#include "controllable/lib/DecibelValueModifier.h"

#include <algorithm>
#include <cmath>

namespace tvnControllableLib
{
DecibelValueModifier::DecibelValueModifier (double b, double f, double r, double fl)
    : base (b), factor (f), reference (r), floor (fl)
{
    jassert (r > 0.0 && b > 0.0 && b != 1.0);
}

double DecibelValueModifier::toDecibels (double gain) const
{
    // Raising the gain to at least 1e-16 keeps the logarithm defined for zero and negative input.
    // With base 10, factor 20 and reference 1, a gain of 0.1 gives 20 * -1 = -20.
    return std::max (floor, factor * std::log (std::max (gain, 1e-16) / reference) / std::log (base));
}

double DecibelValueModifier::toGain (double decibels) const
{
    // The power alone would still leave a small positive gain at the floor.
    return decibels <= floor ? 0.0 : reference * std::pow (base, decibels / factor);
}

int DecibelValueModifier::readDouble (ParameterValue*, const double& in, double& out) const
{
    out = toDecibels (in);
    return 0;
}

int DecibelValueModifier::writeDouble (ParameterValue*, const double& in, double& out) const
{
    out = toGain (in);
    return 0;
}

int DecibelValueModifier::readInt (ParameterValue*, const int& in, int& out) const
{
    out = juce::roundToInt (toDecibels ((double) in));
    return 0;
}

int DecibelValueModifier::writeInt (ParameterValue*, const int& in, int& out) const
{
    out = juce::roundToInt (toGain ((double) in));
    return 0;
}
} // namespace tvnControllableLib
