/*
 * Fills its whole area with the colour fixed at construction.
 */
#include "downloader/views/ColouredBox.h"

ColouredBox::ColouredBox (juce::Colour c) : colour (c) {}

void ColouredBox::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.fillRect (getLocalBounds ().toFloat ());
}
