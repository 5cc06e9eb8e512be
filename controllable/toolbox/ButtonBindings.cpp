/*
 * Ties JUCE buttons to parameters in both directions. The button listeners turn a click into a new
 * value and store it, or pass it to the automation handle when the parameter is automated; the
 * change listeners show a parameter's value as toggle state or button text. Toggle states are set
 * with dontSendNotification, so showing a value does not come back as another click.
 */
#include "controllable/toolbox/ButtonBindings.h"

namespace tvnControllableToolbox
{
using namespace tvnControllableAPI;

ParameterButtonListener::ParameterButtonListener (Parameter* parameter, int index, juce::Button& b)
    : ParameterComponentListener<bool> (parameter, index), button (b)
{
}

bool ParameterButtonListener::getValue() const
{
    auto* value = getValueObject();
    return value != nullptr && value->getAsBool();
}

void ParameterButtonListener::setValue (const bool& v)
{
    if (auto* value = getValueObject())
        value->setAsBool (v);
}

void ParameterButtonListener::write (bool newValue)
{
    // An automated parameter is written through its handle alone; neither the stored value nor the
    // button is touched here.
    if (isAutomated())
    {
        getAutomationHandle()->setBoolValueNotifyingHost (newValue);
        return;
    }
    auto* value = getValueObject();
    if (value == nullptr)
        return;
    // An unset value is written even if getAsBool already equals newValue; otherwise a first write
    // of false could be skipped and the value would stay unset.
    if (value->isUnset() || value->getAsBool() != newValue)
        setValue (newValue);
    // Reads the value back, so the button shows what was stored even if that differs from
    // newValue.
    button.setToggleState (value->getAsBool(), juce::dontSendNotification);
}

void ParameterButtonListener::buttonClicked (juce::Button*)
{
    // The flip starts from the stored value, not from the button's own toggle state.
    write (! getValue());
}

void ParameterToggleButtonListener::buttonClicked (juce::Button*)
{
    write (button.getToggleState());
}

ButtonChangeListener::ButtonChangeListener (Parameter* parameter, int index, juce::Button& b)
    : ParameterToolboxListener (parameter, index), button (b)
{
}

void ButtonChangeListener::updateValue (ParameterValue& value)
{
    // Other types leave the button alone; ToggleButtonChangeListener has no such test and shows
    // getAsBool for whatever type it is given.
    if (! provider->parameter->getType()->isBool())
        return;
    const bool state = value.getAsBool();
    if (button.getToggleState() != state)
        button.setToggleState (state, juce::dontSendNotification);
}

void ToggleButtonChangeListener::updateValue (ParameterValue& value)
{
    const bool state = value.getAsBool();
    if (button.getToggleState() != state)
        button.setToggleState (state, juce::dontSendNotification);
}

ParameterChoiceButtonListener::ParameterChoiceButtonListener (Parameter* parameter, int index, juce::Button&)
    : ParameterComponentListener<juce::String> (parameter, index)
{
}

juce::String ParameterChoiceButtonListener::getValue() const
{
    auto* value = getValueObject();
    return value != nullptr ? value->toString() : juce::String();
}

void ParameterChoiceButtonListener::setValue (const juce::String& text)
{
    if (auto* value = getValueObject())
        value->setFromString (text);
}

void ParameterChoiceButtonListener::buttonClicked (juce::Button*)
{
    auto* value = getValueObject();
    auto* choices = getParameter()->getChoices();
    if (value == nullptr || choices->size() == 0)
        return;
    // With three choices, index 2 gives 3 and wraps to 0, while an index of -1 gives 0 directly.
    int next = value->getChoiceIndex() + 1;
    if (next >= choices->size() || next < 0)
        next = 0;
    auto choice = choices->getItem (next);

    if (isAutomated())
    {
        auto* type = getParameter()->getType();
        if (type->isFloat())
            getAutomationHandle()->setValueNotifyingHost (choice->getAsDouble());
        else if (type->isInt())
            getAutomationHandle()->setIntValueNotifyingHost (choice->getAsInt());
        return;
    }
    writeIfChanged (choice->toString());
}

ChoiceButtonChangeListener::ChoiceButtonChangeListener (Parameter* parameter, int index, juce::Button& b)
    : ParameterToolboxListener (parameter, index), button (b)
{
}

void ChoiceButtonChangeListener::updateValue (ParameterValue& value)
{
    const auto text = value.toString();
    if (button.getButtonText() != text)
        button.setButtonText (text); // repaints
}
} // namespace tvnControllableToolbox
