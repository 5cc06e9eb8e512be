/*
 * Ties juce::Slider controls to parameters in both directions. A user's movement arrives in the
 * slider listeners, which either report it to the host through the automation handle or write the
 * value object and read the result back into the slider. Parameter changes arrive in the change
 * listeners, which set the slider without notification, so that the two directions do not set each
 * other off. The choice variants follow the same scheme with the choice index as the position, and
 * a mouse listener adds the reset to the default.
 */
#include "controllable/toolbox/SliderBindings.h"

#include <cmath>

namespace tvnControllableToolbox
{
using namespace tvnControllableAPI;

namespace
{
    // Follows the current floating-point rounding mode, which is half to even unless the program
    // changes it: 2.5 gives 2 and 3.5 gives 4.
    int roundHalfToEven (double x)
    {
        return (int) std::nearbyint (x);
    }

    /** Reports choice i of the parameter to the host in the parameter's own type. */
    void reportChoice (AutomationHandle& handle, Parameter& parameter, int i)
    {
        // An index that yields no choice reports nothing, so the host keeps what it has.
        auto choice = parameter.getChoices()->getItem (i);
        if (choice == nullptr)
            return;
        auto* type = parameter.getType();
        if (type->isFloat())
            handle.setValueNotifyingHost (choice->getAsDouble());
        else if (type->isInt())
            handle.setIntValueNotifyingHost (choice->getAsInt());
        else if (type->isBool())
            handle.setBoolValueNotifyingHost (choice->getAsBool());
    }
}

ParameterSliderListener::ParameterSliderListener (Parameter* parameter, int index, juce::Slider& s)
    : ParameterComponentListener<double> (parameter, index), slider (s)
{
}

double ParameterSliderListener::getValue() const
{
    auto* value = getValueObject();
    return value != nullptr ? value->getAsDouble() : 0.0;
}

void ParameterSliderListener::setValue (const double& v)
{
    if (auto* value = getValueObject())
        value->setAsDouble (v);
}

void ParameterSliderListener::sliderValueChanged (juce::Slider*)
{
    if (isAutomated())
    {
        // On this path the value object is not written here; the host is told and the method ends.
        getAutomationHandle()->setValueNotifyingHost (slider.getValue());
        return;
    }
    auto* value = getValueObject();
    if (value == nullptr)
        return;
    // An unset value is written even if its number happens to equal the slider's, because the
    // comparison alone would leave it unset.
    if (value->isUnset() || value->getAsDouble() != slider.getValue())
        setValue (slider.getValue());
    slider.setValue (value->getAsDouble(), juce::dontSendNotification); // shows a clamped value at once
}

void ParameterSliderListener::sliderDragStarted (juce::Slider*)
{
    // Begin and end must stay paired, since the host treats the values reported between them as
    // one gesture.
    if (isAutomated())
        getAutomationHandle()->beginChangeGesture();
}

void ParameterSliderListener::sliderDragEnded (juce::Slider*)
{
    if (isAutomated())
        getAutomationHandle()->endChangeGesture();
}

SliderChangeListener::SliderChangeListener (Parameter* parameter, int index, juce::Slider& s)
    : ParameterToolboxListener (parameter, index), slider (s)
{
}

void SliderChangeListener::updateValue (ParameterValue& value)
{
    const double v = value.getAsDouble();
    if (slider.getValue() != v)
        slider.setValue (v, juce::dontSendNotification);
}

void SliderChangeListener::updateRange (ParameterValue& minimum, ParameterValue& maximum)
{
    const double lo = minimum.getAsDouble();
    const double hi = maximum.getAsDouble();
    // A float range of 0 to 10 gets steps of 0.0001; an int parameter moves in whole numbers
    // whatever its range.
    const double interval = provider->parameter->getType()->isInt() ? 1.0 : (hi - lo) / 100000.0;
    // The interval is not compared, as it follows from the two ends and the parameter's type.
    if (slider.getMinimum() != lo || slider.getMaximum() != hi)
    {
        slider.setRange (lo, hi, interval);
        slider.repaint();
    }
}

ParameteChoiceSliderListener::ParameteChoiceSliderListener (Parameter* parameter, int index, juce::Slider& s)
    : ParameterComponentListener<int> (parameter, index), slider (s)
{
}

int ParameteChoiceSliderListener::getValue() const
{
    // -1 stands for no value object, which no real choice index can equal.
    auto* value = getValueObject();
    return value != nullptr ? value->getChoiceIndex() : -1;
}

void ParameteChoiceSliderListener::setValue (const int& choiceIndex)
{
    auto* value = getValueObject();
    // An index without a choice leaves the value as it was.
    auto choice = getParameter()->getChoices()->getItem (choiceIndex);
    if (value != nullptr && choice != nullptr)
        value->assign (*choice);
}

void ParameteChoiceSliderListener::sliderValueChanged (juce::Slider*)
{
    // The position is a double, so it is brought to a whole index before it is compared or looked
    // up.
    const int i = roundHalfToEven (slider.getValue());
    if (isAutomated())
    {
        reportChoice (*getAutomationHandle(), *getParameter(), i);
        return;
    }
    auto* value = getValueObject();
    if (value == nullptr)
        return;
    if (value->isUnset() || value->getChoiceIndex() != i)
        setValue (i);
    // Reads the index back from the value, so the slider shows the choice actually held; without
    // notification, this method is not entered again.
    slider.setValue (value->getChoiceIndex(), juce::dontSendNotification);
}

void ParameteChoiceSliderListener::sliderDragStarted (juce::Slider*)
{
    if (isAutomated())
        getAutomationHandle()->beginChangeGesture();
}

void ParameteChoiceSliderListener::sliderDragEnded (juce::Slider*)
{
    if (isAutomated())
        getAutomationHandle()->endChangeGesture();
}

ChoiceSliderChangeListener::ChoiceSliderChangeListener (Parameter* parameter, int index, juce::Slider& s)
    : ParameterToolboxListener (parameter, index), slider (s)
{
}

void ChoiceSliderChangeListener::updateValue (ParameterValue& value)
{
    const int i = value.getChoiceIndex();
    // A value that matches no choice has no position, so the slider stays where it is.
    if (i != -1)
        slider.setValue (i, juce::dontSendNotification);
}

void ChoiceSliderChangeListener::updateChoices (ParameterValueList& choices)
{
    // Five choices give positions 0 to 4, in steps of one index.
    slider.setRange (0.0, (double) (choices.size() - 1), 1.0);
}

SliderResetMouseListener::SliderResetMouseListener (Parameter* parameterToReset) : parameter (parameterToReset)
{
}

void SliderResetMouseListener::mouseUp (const juce::MouseEvent& event)
{
    // JUCE maps the command modifier to Ctrl on Windows and Linux. A drag that ends with the key
    // held is an ordinary edit, not a reset.
    if (! event.mods.isCommandDown() || event.mouseWasDraggedSinceMouseDown())
        return;
    auto* defaultValue = parameter->getDefaultValue();
    // Without a default there is nothing to go back to, and the current value is kept.
    if (defaultValue->isUnset())
        return;
    if (auto* handle = parameter->getAutomationHandle())
    {
        // The reset is reported as a complete gesture of its own, holding a single value.
        handle->beginChangeGesture();
        handle->setValueNotifyingHost (defaultValue->getAsDouble());
        handle->endChangeGesture();
    }
    else
    {
        parameter->getValue()->assign (*defaultValue);
    }
}
} // namespace tvnControllableToolbox
