/*
 * Builds the label anew from the toggle state at each paint, so no second copy of the state has to
 * be kept in step.
 */
#include "downloader/views/CheckboxButton.h"

#include <algorithm>

CheckboxButton::CheckboxButton (const juce::String& text) : juce::TextButton (text)
{
    setClickingTogglesState (true);
}

juce::AttributedString CheckboxButton::makeText () const
{
    const juce::Font font (14.0f);
    const auto colour = findColour (juce::TextButton::textColourOnId);
    juce::AttributedString text;
    text.append ("[", font, colour);
    text.append ("x", font,
                 getToggleState () ? juce::Colour (0xffff5c00) : juce::Colour (0x00000000));
    text.append ("] " + getButtonText (), font, colour);
    text.setJustification (juce::Justification::centredLeft);
    return text;
}

void CheckboxButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Centring the text in the upper part only lifts it slightly: at a height of 30, 4.5 is cut to
    // 4 and 26 remain.
    const int height = std::max (0, getHeight () - (int)(0.15 * getHeight ()));
    makeText ().draw (g, juce::Rectangle<int> (0, 0, getWidth (), height).toFloat ());
}
