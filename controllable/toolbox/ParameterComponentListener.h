#pragma once

#include "controllable/api/Parameter.h"

#include <memory>

namespace tvnControllableToolbox
{
/** Which value object of a parameter a binding works on: the current value (index -1) or
    element index of the parameter's value list (none when the index is beyond the list).

    Lifecycle: owned by the listener that uses it; the connector keeps the parameter alive.
*/
class ParameterValueProvider
{
public:
    ParameterValueProvider (tvnControllableAPI::Parameter* parameterToUse, int indexToUse)
        : parameter (parameterToUse), usesCurrentValue (indexToUse < 0), index (indexToUse)
    {
    }

    tvnControllableAPI::ParameterValue* getBoundValue() const
    {
        if (usesCurrentValue)
            return parameter->getValue();
        auto* list = parameter->getValueList();
        if (index >= list->size())
            return nullptr;
        return list->getItems().getObjectPointerUnchecked (index);
    }

    tvnControllableAPI::Parameter* const parameter;
    const bool usesCurrentValue;
    const int index;
};

/** Common base of the widget listeners, so that the connector can own them in one array. */
class WidgetListener
{
public:
    virtual ~WidgetListener() = default;
};

/** The parameter side of a widget listener (T is the widget's value type): the bound value
    and whether user edits must go through the host (an automation handle exists).

    Threads: message thread only, like every binding.
*/
template <typename T>
class ParameterComponentListener : public WidgetListener
{
public:
    ParameterComponentListener (tvnControllableAPI::Parameter* parameter, int index)
        : provider (std::make_unique<ParameterValueProvider> (parameter, index))
    {
    }

    virtual tvnControllableAPI::AutomationHandle* getAutomationHandle() const { return getParameter()->getAutomationHandle(); }
    virtual bool isAutomated() const { return getAutomationHandle() != nullptr; }
    virtual tvnControllableAPI::ParameterValue* getValueObject() const { return provider->getBoundValue(); }
    virtual tvnControllableAPI::Parameter* getParameter() const { return provider->parameter; }
    virtual T getValue() const = 0;
    virtual void setValue (const T& value) = 0;

    /** Writes text when the bound value is unset or differs from it. */
    void writeIfChanged (const juce::String& text)
    {
        auto* value = getValueObject();
        if (value != nullptr && (value->isUnset() || value->toString() != text))
            setValue (text);
    }

protected:
    std::unique_ptr<ParameterValueProvider> provider;
};

/** The change side of a binding: a message-thread listener of the parameter that brings the
    widget up to date (choices, then range, then value), comparing before it touches the
    widget and never sending widget notifications.

    Lifecycle: registered with the parameter by the connector, which removes and deletes it.
*/
class ParameterToolboxListener : public tvnControllableAPI::ParameterChangeListener
{
public:
    ParameterToolboxListener (tvnControllableAPI::Parameter* parameter, int index)
        : provider (std::make_unique<ParameterValueProvider> (parameter, index))
    {
    }

    void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& changed) override
    {
        auto* parameter = provider->parameter;
        if (changed.get() != parameter)
            return;
        auto* choices = parameter->getChoices();
        if (choices->size() > 0)
            updateChoices (*choices);
        auto* minimum = parameter->getMinimum();
        auto* maximum = parameter->getMaximum();
        if (! minimum->isUnset() && ! maximum->isUnset())
            updateRange (*minimum, *maximum);
        auto* value = provider->getBoundValue();
        if (value != nullptr && ! value->isUnset())
            updateValue (*value);
    }

    virtual void updateValue (tvnControllableAPI::ParameterValue& value) = 0;
    virtual void updateRange (tvnControllableAPI::ParameterValue&, tvnControllableAPI::ParameterValue&) {}
    virtual void updateChoices (tvnControllableAPI::ParameterValueList&) {}

protected:
    std::unique_ptr<ParameterValueProvider> provider;
};
} // namespace tvnControllableToolbox
