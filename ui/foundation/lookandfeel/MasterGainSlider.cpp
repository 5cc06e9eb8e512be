/*
 * Draws track, value text and ring thumb in that order, all sized from the thumb radius and with
 * text and ring placed at the thumb position the framework passes in.
 */
#include "ui/foundation/lookandfeel/MasterGainSlider.h"

#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"

MasterGainSlider::MasterGainSlider ()
{
    // For the label and text editor the framework may make for the slider.
    setColour (juce::Label::backgroundColourId, juce::Colour (0xff222324));
    setColour (juce::Label::textColourId, juce::Colour (0xffbfbbb0));
    setColour (juce::Label::outlineColourId, juce::Colour (0xffbfbbb0));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff222324));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffbfbbb0));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff0d0d0d));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff222324));
}

int MasterGainSlider::getSliderThumbRadius (juce::Slider& slider)
{
    // The framework may ask for this as well as the drawing below. A slider of 50 x 200 gives 7.5,
    // cut to 7.
    return (int)(juce::jmin (slider.getWidth (), slider.getHeight ()) * 0.15);
}

void MasterGainSlider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float, float, juce::Slider::SliderStyle,
                                         juce::Slider& slider)
{
    const int radius = getSliderThumbRadius (slider);
    // Thumb diameter, also the width of the column that holds the track: radius 7 gives 14, with
    // the track at x + 7.
    const float t = juce::jmin ((float)width, 2.0f * (float)radius);
    const float cx = (float)x + t / 2.0f;

    juce::Path track;
    track.addLineSegment ({cx, (float)y, cx, (float)(y + height)}, 2.0f);
    g.setColour (juce::Colour (0xffb9b9a4));
    g.fillPath (track);

    const float k = (float)(int)juce::jmin ((float)height, t);

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (getMonoFont (0.8f * k));
    const auto text = juce::String (slider.getValue (), 2) + slider.getTextValueSuffix ();
    // As tall as the drawing area but centred on the thumb, so the text follows it. A width of 50
    // leaves 50 - 14 - 4 = 32 for the text.
    const juce::Rectangle<float> box ((float)x + t + 2.0f, sliderPos - (float)height / 2.0f,
                                      juce::jmax (0.0f, (float)width - t - 4.0f), (float)height);
    g.drawFittedText (text, box.getSmallestIntegerContainer (), juce::Justification::centredLeft,
                      1);

    fillRingMarker (g, juce::Colour (0xffff5c00), true, false, {cx, sliderPos}, k / 2.0f);
}
