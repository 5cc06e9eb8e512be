#pragma once

#include "ui/foundation/lookandfeel/ComboBoxLookAndFeel.h"

/** Look and feel of the framework's audio and MIDI device selector: its combo boxes are the
    product's combo boxes (no caption, no modifier), its labels and text buttons use light grey
    16-pixel mono text; a combo box's own text label keeps a font as high as the label.

    One instance per selector, tied to the selector's lifetime by its creator. Message thread
    only. */
class AudioDeviceSelectorComponentLookAndFeel : public ComboBoxLookAndFeel
{
public:
    AudioDeviceSelectorComponentLookAndFeel ();

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
};
