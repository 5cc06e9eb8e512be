/*
 * Takes its measures from the slider's own size and ignores the area passed in; only the thumb
 * position comes from the framework.
 */
#include "ui/foundation/lookandfeel/SliderLookAndFeel.h"

#include "ui/foundation/drawing/DrawingFunctions.h"

void SliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                          float, float, juce::Slider::SliderStyle,
                                          juce::Slider& slider)
{
    const float w = (float)slider.getWidth (), h = (float)slider.getHeight ();
    // A height of 22 gives a radius of about 10, which the track also keeps free at both ends.
    const float radius = h / 2.2f;
    const float middle = h * 0.5f;

    juce::Path track;
    track.addLineSegment ({radius, middle, w - radius, middle}, 0.1f * middle);
    g.setColour (juce::Colour (0xffb9b9a4));
    g.fillPath (track);

    fillRingMarker (g, juce::Colour (0xffff5c00), false, true, {sliderPos, middle}, radius);
}
