/*
 * Replaces some colours of the shared palette; the base constructor has already filled it, so the
 * values set here win for this look alone.
 */
#include "ui/foundation/lookandfeel/MasterGainLabel.h"

MasterGainLabel::MasterGainLabel ()
{
    setColour (juce::Label::outlineColourId, juce::Colour (0xff353838));
    setColour (juce::Label::backgroundColourId, juce::Colour (0xff222324));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff222324));
    setColour (juce::Label::textColourId, juce::Colour (0xffbfbbb0));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffbfbbb0));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffbfbbb0));
}
