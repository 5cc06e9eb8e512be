#pragma once

#include <juce_core/juce_core.h>

namespace tvnControllableLib
{
/** Conversions to int that stay defined for every input: outside texts and hosts can carry
    numbers far past the int range, where a plain cast or juce::roundToInt is undefined or
    wraps around.
*/
namespace IntConversion
{
    /** The nearest int to x, halves to even; a number past the int range gives the nearer
        end of it. False, and out left alone, for NaN or an infinity. */
    bool roundSaturated (double x, int& out) noexcept;

    /** The leading decimal integer of text as atoi reads it (optional blanks and sign, then
        digits; 0 when there is none), saturated at the int range. */
    int readLeading (const juce::String& text);
} // namespace IntConversion
} // namespace tvnControllableLib
