#pragma once

#include "controllable/lib/UnitAppendingConverter.h"

namespace tvnControllableLib
{
/** A unit-appending converter for decibel values: a value at or below the floor shows as the
    minus-infinity text followed by the unit ("-inf dB"), and a text beginning with the
    minus-infinity text reads as the floor.

    Lifecycle: reference counted, immutable. Threads: any.
*/
class DecibelValueConverter : public UnitAppendingConverter
{
public:
    DecibelValueConverter (const juce::String& unit, int decimals, bool showPlus, double factor,
                           const juce::String& minusInfinityText, double floor);

    int doubleToText (const double& in, juce::String& out) const override;
    int textToDouble (const juce::String& in, double& out) const override;

private:
    const juce::String minusInfinityText;
    const double floor;
};
} // namespace tvnControllableLib
