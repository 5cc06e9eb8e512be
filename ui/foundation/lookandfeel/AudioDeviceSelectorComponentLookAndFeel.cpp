#include "ui/foundation/lookandfeel/AudioDeviceSelectorComponentLookAndFeel.h"

#include "ui/foundation/drawing/MonoFonts.h"

AudioDeviceSelectorComponentLookAndFeel::AudioDeviceSelectorComponentLookAndFeel ()
    : ComboBoxLookAndFeel ({}, juce::Colour (0xffffffff), nullptr,
                           juce::BorderSize<int> (4, 5, 4, 5))
{
    setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffbfbbb0));
    setColour (juce::Label::textColourId, juce::Colour (0xffdfdfdf));
    setColour (juce::ListBox::textColourId, juce::Colour (0xffdfdfdf));
    // The product's list fill with a trace of transparency: a list box with an opaque fill
    // makes its viewport opaque, and the viewport then hides what the list paints itself, the
    // framework's "(No MIDI inputs available)" among it.
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xfe222324));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffdfdfdf));
}

juce::Font AudioDeviceSelectorComponentLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getMonoFont (16.0f);
}

juce::Font AudioDeviceSelectorComponentLookAndFeel::getLabelFont (juce::Label& label)
{
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent ()) != nullptr)
        return getMonoFont ((float)label.getHeight ());
    return getMonoFont (16.0f);
}
