#pragma once

#include "controllable/lib/DefaultValueConverter.h"

/** Shows a snap mode (a number of grid divisions) as "1/N", and the finest mode, 1024, as
    "Off". Reading takes "Off", or the integer after the first "/" (leading digits; none read
    as 0); a text without "/" or a count below 1 fails, so the parameter keeps its value.
    Lifecycle: reference counted, immutable. Threads: any.
*/
class SnapModeValueConverter : public tvnControllableLib::DefaultValueConverter
{
public:
    /** The mode shown as "Off": a grid fine enough to count as no snapping. */
    static constexpr int snapModeOff = 1024;

    int intToText (const int& in, juce::String& out) const override;
    int textToInt (const juce::String& in, int& out) const override;
};
