#pragma once

#include "controllable/lib/DefaultValueConverter.h"

namespace tvnControllableAudio
{
/** Writes a gain in decibels: "+" before positive values, whole decibels from 10 dB up (and
    from -10 dB down), one decimal place below, then "dB" ("+3.5dB", "-12dB", "0.0dB"). Reads
    the number before the first "dB". Every other conversion is the default one.

    Lifecycle: reference counted, immutable. Threads: any.
*/
class GainDbValueConverter : public tvnControllableLib::DefaultValueConverter
{
public:
    int doubleToText (const double& in, juce::String& out) const override;
    int textToDouble (const juce::String& in, double& out) const override;
};
} // namespace tvnControllableAudio
