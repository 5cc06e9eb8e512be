#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

/** Look and feel of a text button whose label is one short symbol that fills the button: the
    label's glyph outlines are scaled to the button less a margin at the top and bottom.
    Hovering and pressing never change the label.

    Created and owned by the view that sets it on its button; message thread only. */
class TextButtonStyle : public SonivoLookAndFeel
{
public:
    TextButtonStyle ();

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver,
                         bool isMouseDown) override;

    /** The label's outline fitted into the button, in the button's coordinates. */
    juce::Path createLabelPath (const juce::TextButton&) const;

private:
    juce::Font textFont;
    juce::BorderSize<float> textBorder;
    juce::RectanglePlacement textPlacement;
};
