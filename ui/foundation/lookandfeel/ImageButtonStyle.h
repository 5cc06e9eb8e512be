#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

/** Look and feel of an image button drawn on a flat background, its image fitted into the
    space inside a border. Unlike the product look and feel, the image does not move while the
    button is held down.

    Created and owned by the view that sets it on its button, which sets the members after
    construction; message thread only. */
class ImageButtonStyle : public SonivoLookAndFeel
{
public:
    /** Background while the toggle state is on, and while it is off. */
    juce::Colour onColour, offColour;
    /** Space kept free between the button's edges and the image. */
    juce::BorderSize<int> imageBorder;
    /** How the image is fitted into the space inside the border. */
    juce::RectanglePlacement imagePlacement;

    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW,
                          int imageH, const juce::Colour& overlayColour, float imageOpacity,
                          juce::ImageButton&) override;
};
