#pragma once

#include "controllable/lib/DefaultValueConverter.h"

/** Texts of the tooltip delay in milliseconds: "500ms" below one second, "1.0s" and "2.5s"
    from one second on. Reading accepts "…ms" (integer milliseconds) and "…s" (decimal
    seconds), letter case ignored; any other text reads as 4000.

    Lifecycle: reference counted, immutable. Threads: any.
*/
class TooltipDelayValueConverter : public tvnControllableLib::DefaultValueConverter
{
public:
    int intToText (const int& in, juce::String& out) const override;
    int textToInt (const juce::String& in, int& out) const override;
};

/** Names of the window widths in pixels: 420 "Extra Small", 504 "Small", 588 "Medium",
    672 "Large", 756 "Extra Large", any other width "Custom". Reading compares exactly;
    an unknown name (including "Custom") reads as 672.

    Lifecycle: reference counted, immutable. Threads: any.
*/
class GuiWidthValueConverter : public tvnControllableLib::DefaultValueConverter
{
public:
    int intToText (const int& in, juce::String& out) const override;
    int textToInt (const juce::String& in, int& out) const override;
};

/** Sizes in gigabytes with one decimal and the unit: "4.0 GB". Reading drops a trailing
    "GB" (any case) and accepts a decimal comma when the text has no point ("2,5 GB").

    Lifecycle: reference counted, immutable. Threads: any.
*/
class GigaByteValueConverter : public tvnControllableLib::DefaultValueConverter
{
public:
    int doubleToText (const double& in, juce::String& out) const override;
    int textToDouble (const juce::String& in, double& out) const override;
};
