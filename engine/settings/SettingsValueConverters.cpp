/*
 * Turns settings values into texts and back. Both directions of the width names search one table,
 * so a new entry serves both. Texts that match no known form or name fall back to a fixed delay or
 * width, and only seconds that are not finite return a status other than 0.
 */
#include "engine/settings/SettingsValueConverters.h"

#include "controllable/api/ValueStatus.h"
#include "controllable/lib/IntConversion.h"

namespace
{
struct NamedWidth
{
    int width;
    const char* name;
};

constexpr NamedWidth namedWidths[] = {
    { 420, "Extra Small" }, { 504, "Small" }, { 588, "Medium" }, { 672, "Large" }, { 756, "Extra Large" },
};

constexpr int unknownWidth = 672;
constexpr int unreadableDelayMs = 4000;
} // namespace

int TooltipDelayValueConverter::intToText (const int& in, juce::String& out) const
{
    // One decimal loses precision: 1240 is written as "1.2s", which reads back as 1200.
    out = in < 1000 ? juce::String (in) + "ms" : juce::String (in / 1000.0, 1) + "s";
    return 0;
}

int TooltipDelayValueConverter::textToInt (const juce::String& in, int& out) const
{
    using tvnControllableLib::IntConversion::readLeading;
    using tvnControllableLib::IntConversion::roundSaturated;
    const auto text = in.trim();
    // Numbers past the int range saturate (the setting's bounds then clamp them); seconds
    // that are NaN or infinite are refused.
    if (text.endsWithIgnoreCase ("ms"))
    {
        out = readLeading (text.dropLastCharacters (2).trim());
        return 0;
    }
    // Must follow the "ms" test, because "ms" ends in "s" too. "2.5s" gives 2.5 * 1000.0 = 2500.
    if (text.endsWithIgnoreCase ("s"))
    {
        const double milliseconds = text.dropLastCharacters (1).trim().getDoubleValue() * 1000.0;
        return roundSaturated (milliseconds, out) ? 0 : tvnControllableAPI::ValueStatus::notFinite;
    }
    out = unreadableDelayMs;
    return 0;
}

int GuiWidthValueConverter::intToText (const int& in, juce::String& out) const
{
    out = "Custom";
    for (const auto& named : namedWidths)
        if (named.width == in)
            out = named.name;
    return 0;
}

int GuiWidthValueConverter::textToInt (const juce::String& in, int& out) const
{
    // Set first, so that a text equal to no name, letter case included, keeps this width.
    out = unknownWidth;
    for (const auto& named : namedWidths)
        if (in == named.name)
            out = named.width;
    return 0;
}

int GigaByteValueConverter::doubleToText (const double& in, juce::String& out) const
{
    out = juce::String (in, 1) + " GB";
    return 0;
}

int GigaByteValueConverter::textToDouble (const juce::String& in, double& out) const
{
    auto text = in.trim();
    if (text.endsWithIgnoreCase ("gb"))
        text = text.replace ("gb", {}, true).trim();
    // "2,5 GB" is "2,5" by now and becomes "2.5", since getDoubleValue expects a point as the
    // decimal sign.
    if (text.containsChar (',') && ! text.containsChar ('.'))
        text = text.replaceCharacter (',', '.');
    out = text.getDoubleValue();
    return 0;
}
