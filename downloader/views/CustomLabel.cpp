/*
 * Replaces the framework label's painting with inset text and a thin frame, both dimmed together
 * while disabled. During inline editing only the frame is drawn, because the editor shows the
 * text.
 */
#include "downloader/views/CustomLabel.h"

#include <algorithm>

namespace
{
juce::Colour scaledAlpha (juce::Colour colour, float factor)
{
    // Scales the alpha the colour already has: at factor 0.5, 255 becomes 128 and 128 becomes 64.
    return colour.withAlpha (
        (juce::uint8)std::min (255, juce::roundToInt ((float)colour.getAlpha () * factor)));
}
} // namespace

CustomLabel::CustomLabel () : juce::Label (juce::String (), juce::String ()) {}

void CustomLabel::paint (juce::Graphics& g)
{
    const bool enabled = isEnabled ();

    if (isBeingEdited ())
    {
        if (!enabled)
            return;
        g.setColour (findColour (juce::Label::outlineColourId));
    }
    else
    {
        const float factor = enabled ? 1.0f : 0.5f;
        g.setColour (scaledAlpha (findColour (juce::Label::textColourId), factor));
        g.setFont (getFont ());
        // A label under 20 px in either direction gets an empty text area, not a negative one.
        g.drawFittedText (getText (), 10, 10, std::max (0, getWidth () - 20),
                          std::max (0, getHeight () - 20), getJustificationType (), 1,
                          getMinimumHorizontalScale ());
        g.setColour (scaledAlpha (findColour (juce::Label::outlineColourId), factor));
    }

    g.drawRect (getLocalBounds (), 1);
}
