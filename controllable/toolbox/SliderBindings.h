#pragma once

#include "controllable/toolbox/ParameterComponentListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvnControllableToolbox
{
/** Slider to parameter: writes the slider's value (constrained by the value object) and shows
    the stored result at once; when the parameter is automated, reports to the host instead
    and frames drags as change gestures. */
class ParameterSliderListener : public juce::Slider::Listener, public ParameterComponentListener<double>
{
public:
    ParameterSliderListener (tvnControllableAPI::Parameter* parameter, int index, juce::Slider& slider);

    double getValue() const override;
    void setValue (const double& value) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

private:
    juce::Slider& slider;
};

/** Parameter to slider: range lo..hi with interval 1 for ints, else (hi - lo) / 100000. */
class SliderChangeListener : public ParameterToolboxListener
{
public:
    SliderChangeListener (tvnControllableAPI::Parameter* parameter, int index, juce::Slider& slider);

    void updateValue (tvnControllableAPI::ParameterValue& value) override;
    void updateRange (tvnControllableAPI::ParameterValue& minimum, tvnControllableAPI::ParameterValue& maximum) override;

private:
    juce::Slider& slider;
};

/** A slider over a parameter's choices: the slider position is the choice index. */
class ParameteChoiceSliderListener : public juce::Slider::Listener, public ParameterComponentListener<int>
{
public:
    ParameteChoiceSliderListener (tvnControllableAPI::Parameter* parameter, int index, juce::Slider& slider);

    int getValue() const override;
    void setValue (const int& choiceIndex) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

private:
    juce::Slider& slider;
};

/** Parameter to choice slider: range 0..choices-1, position = choice index. */
class ChoiceSliderChangeListener : public ParameterToolboxListener
{
public:
    ChoiceSliderChangeListener (tvnControllableAPI::Parameter* parameter, int index, juce::Slider& slider);

    void updateValue (tvnControllableAPI::ParameterValue& value) override;
    void updateChoices (tvnControllableAPI::ParameterValueList& choices) override;

private:
    juce::Slider& slider;
};

/** Command-click (without dragging) on a slider resets the parameter's current value to its
    default, through the host when the parameter is automated. */
class SliderResetMouseListener : public juce::MouseListener
{
public:
    explicit SliderResetMouseListener (tvnControllableAPI::Parameter* parameter);

    void mouseUp (const juce::MouseEvent& event) override;

private:
    tvnControllableAPI::Parameter* const parameter;
};
} // namespace tvnControllableToolbox
