#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

/** Look and feel of the key assignment area's vertical master gain slider: a thin track, the
    value with its suffix right of the track at the thumb, and an orange ring thumb with
    horizontal spokes. Always draws vertically, whatever the slider's style.

    Created and owned by the view that sets it on its slider; message thread only. */
class MasterGainSlider : public SonivoLookAndFeel
{
public:
    MasterGainSlider ();

    /** trunc(min(width, height) × 0.15) of the slider. */
    int getSliderThumbRadius (juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
};
