#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

/** A linear slider drawn as a thin horizontal track over the slider's whole width with an
    orange ring thumb (vertical spokes), whatever the slider's style.

    One instance per slider, tied to the slider's lifetime by its creator. Message thread only. */
class SliderLookAndFeel : public SonivoLookAndFeel
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
};
