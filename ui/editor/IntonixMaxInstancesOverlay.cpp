/*
 * Lays a translucent dark ellipse over its area and centres a fixed notice in it. The text box
 * derives from the ellipse and the ellipse from the current size, both at each paint, so a resize
 * needs no stored layout.
 */
#include "ui/editor/IntonixMaxInstancesOverlay.h"

#include "ui/foundation/drawing/MonoFonts.h"

const juce::String IntonixMaxInstancesOverlay::message =
    "Maximum number of INTONIX instances reached!\n\nTo use more INTONIX instances deactivate INTONIX on "
    "other loops or increase the maximum number of instances in preferences.";

juce::Rectangle<float> IntonixMaxInstancesOverlay::getDiscArea () const
{
    constexpr float seventeenth = 0.05882354f;
    const auto w = (float)getWidth ();
    const auto h = (float)getHeight ();
    return { w * seventeenth, h * seventeenth, juce::jmax (0.0f, w - 2.0f * w * seventeenth),
             juce::jmax (0.0f, h - 2.0f * h * seventeenth) };
}

juce::Rectangle<int> IntonixMaxInstancesOverlay::getTextBox () const
{
    const auto area = getDiscArea ();
    // The width sets the margin on all four sides: an ellipse 150 by 20 has a margin of 15, and
    // jmax turns the height of -10 into 0.
    const float m = 0.1f * area.getWidth ();
    return { juce::roundToInt (area.getX () + m), juce::roundToInt (area.getY () + m),
             juce::roundToInt (juce::jmax (0.0f, area.getWidth () - 2.0f * m)),
             juce::roundToInt (juce::jmax (0.0f, area.getHeight () - 2.0f * m)) };
}

void IntonixMaxInstancesOverlay::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xb2000000));
    g.fillEllipse (getDiscArea ());
    g.setFont (getMonoFont (19.5f));
    g.setColour (juce::Colour (0xffbfbbb0));
    g.drawFittedText (message, getTextBox (), juce::Justification::centred, 10, 1.0f);
}
