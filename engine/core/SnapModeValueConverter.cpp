/*
 * Both directions return 0 for success and 1 for failure, and a failed read leaves out untouched.
 */
#include "engine/core/SnapModeValueConverter.h"

int SnapModeValueConverter::intToText (const int& in, juce::String& out) const
{
    out = in == snapModeOff ? juce::String ("Off") : "1/" + juce::String (in);
    return 0;
}

int SnapModeValueConverter::textToInt (const juce::String& in, int& out) const
{
    if (in == "Off")
    {
        out = snapModeOff;
        return 0;
    }
    const int slash = in.indexOfChar ('/');
    if (slash < 0)
        return 1;
    // Text after the digits is ignored, so "1/16 x" reads as 16, while "1/x" leaves no digits and
    // fails below.
    const auto digits = in.substring (slash + 1).initialSectionContainingOnly ("0123456789");
    // Bounded so that an over-long count fails instead of overflowing.
    const int divisions = digits.length () > 9 ? 0 : digits.getIntValue ();
    if (divisions < 1)
        return 1;
    out = divisions;
    return 0;
}
