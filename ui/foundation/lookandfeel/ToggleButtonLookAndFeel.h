#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

/** A toggle button drawn as mono text: a mark in square brackets ("x" in orange when on, a
    blank when off) followed by the button's text, at most maxTextHeight high, narrowed down to
    0.7 of its width when it is wider than the button.

    One instance per button, tied to the button's lifetime by its creator. Message thread only. */
class ToggleButtonLookAndFeel : public SonivoLookAndFeel
{
public:
    ToggleButtonLookAndFeel ();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    float maxTextHeight;
};
