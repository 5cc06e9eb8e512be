#pragma once

#include "ui/editor/ContinuousIncrementalSlider.h"
#include "ui/editor/LoopParameterWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Listeners that connect the ordinary widgets of the XY editors (buttons, combo boxes and
// continuous incremental sliders) to loop parameters, writing each change to the edited loop
// and to every other selected loop. Created by the editors when they attach; message thread.

/** Writes the button's toggle state when it is clicked. */
class MultiSelectionButtonListener : public juce::Button::Listener
{
public:
    MultiSelectionButtonListener (tvnControllableAPI::Parameter* parameter, LoopParameterWriter* owner);
    void buttonClicked (juce::Button* button) override;

private:
    tvnControllableAPI::Parameter::Ptr parameter;
    LoopParameterWriter* owner;
};

/** Writes the slider's own parameter's value when a drag ends; optionally marks the loop as
    adjusting afterwards. */
class MultiSelectionSliderListener : public ContinuousIncrementalSlider::SliderListener
{
public:
    MultiSelectionSliderListener (LoopParameterWriter* owner, bool markAdjusting);
    void sliderDragEnded (ContinuousIncrementalSlider* slider) override;

private:
    LoopParameterWriter* owner;
    bool markAdjusting;
};

/** Writes the chosen entry by choice index, or a typed text through the parameter's
    converter; optionally marks the loop as adjusting; repaints the owner last. */
class MultiSelectionComboBoxListener : public juce::ComboBox::Listener
{
public:
    MultiSelectionComboBoxListener (LoopParameterWriter* owner, tvnControllableAPI::Parameter* parameter,
                                    bool markAdjusting);
    void comboBoxChanged (juce::ComboBox* box) override;

private:
    LoopParameterWriter* owner;
    tvnControllableAPI::Parameter::Ptr parameter;
    bool markAdjusting;
};
