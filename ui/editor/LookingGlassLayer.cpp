#include "ui/editor/LookingGlassLayer.h"

#include "ui/player/SonivoPalette.h"

LookingGlassLayer::LookingGlassLayer ()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void LookingGlassLayer::paint (juce::Graphics& g)
{
    // The inner disc inside the range band, from the height alone.
    const float h = (float)getHeight ();
    g.setColour (SonivoPalette::darkColour.withAlpha ((juce::uint8)0xde));
    g.fillEllipse (0.05f * h, 0.05f * h, 0.9f * h, 0.9f * h);
}
