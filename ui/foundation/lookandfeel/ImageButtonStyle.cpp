/*
 * Fills the button with the toggle state's colour, then fits the image into the space inside the
 * border and has the framework paint it.
 */
#include "ui/foundation/lookandfeel/ImageButtonStyle.h"

void ImageButtonStyle::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX,
                                        int imageY, int imageW, int imageH,
                                        const juce::Colour& overlayColour, float imageOpacity,
                                        juce::ImageButton& button)
{
    drawButtonBackground (g, button, button.getToggleState () ? onColour : offColour,
                          button.isMouseOver (), button.isMouseButtonDown ());

    juce::Rectangle<int> area (imageX, imageY, imageW, imageH);
    // An empty image has no size to scale from. With centred placement, 20 x 10 in a 30 x 30 space
    // becomes 30 x 15.
    if (imageW != 0 && imageH != 0)
    {
        const auto space = imageBorder.subtractedFrom (button.getLocalBounds ()).toDouble ();
        const auto placed =
            imagePlacement.appliedTo (juce::Rectangle<double> (0.0, 0.0, imageW, imageH), space);
        area = {(int)placed.getX (), (int)placed.getY (), (int)placed.getWidth (),
                (int)placed.getHeight ()};
    }
    // Skips SonivoLookAndFeel's version, which would fill over this background.
    juce::LookAndFeel_V2::drawImageButton (g, image, area.getX (), area.getY (), area.getWidth (),
                                           area.getHeight (), overlayColour, imageOpacity, button);
}
