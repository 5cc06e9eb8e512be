#pragma once

#include "controllable/toolbox/ParameterComponentListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvnControllableToolbox
{
/** A plain button that flips a bool parameter (through the host when automated). */
class ParameterButtonListener : public juce::Button::Listener, public ParameterComponentListener<bool>
{
public:
    ParameterButtonListener (tvnControllableAPI::Parameter* parameter, int index, juce::Button& button);

    bool getValue() const override;
    void setValue (const bool& value) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}

protected:
    /** Writes value when unset or different, then shows the stored state. */
    void write (bool value);

    juce::Button& button;
};

/** A toggle button: its (already flipped) toggle state is the new value. */
class ParameterToggleButtonListener : public ParameterButtonListener
{
public:
    using ParameterButtonListener::ParameterButtonListener;

    void buttonClicked (juce::Button* button) override;
};

/** Parameter to toggle state, for bool parameters only. */
class ButtonChangeListener : public ParameterToolboxListener
{
public:
    ButtonChangeListener (tvnControllableAPI::Parameter* parameter, int index, juce::Button& button);
    void updateValue (tvnControllableAPI::ParameterValue& value) override;

protected:
    juce::Button& button;
};

/** Parameter to toggle state of a toggle button. */
class ToggleButtonChangeListener : public ButtonChangeListener
{
public:
    using ButtonChangeListener::ButtonChangeListener;
    void updateValue (tvnControllableAPI::ParameterValue& value) override;
};

/** A button that steps through the parameter's choices, wrapping from the last (or from a
    value that matches no choice) to the first. */
class ParameterChoiceButtonListener : public juce::Button::Listener, public ParameterComponentListener<juce::String>
{
public:
    ParameterChoiceButtonListener (tvnControllableAPI::Parameter* parameter, int index, juce::Button& button);

    juce::String getValue() const override;
    void setValue (const juce::String& value) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}
};

/** Parameter to button text. */
class ChoiceButtonChangeListener : public ParameterToolboxListener
{
public:
    ChoiceButtonChangeListener (tvnControllableAPI::Parameter* parameter, int index, juce::Button& button);
    void updateValue (tvnControllableAPI::ParameterValue& value) override;

private:
    juce::Button& button;
};
} // namespace tvnControllableToolbox
