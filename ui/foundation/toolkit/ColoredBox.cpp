/*
 * Fills its whole area with the colour registered under colourId, looked up again at each paint.
 */
#include "ui/foundation/toolkit/ColoredBox.h"

namespace tarvon
{
ColoredBox::ColoredBox (juce::Colour colour)
{
    setColour (colourId, colour);
}

void ColoredBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour (colourId));
}
} // namespace tarvon
