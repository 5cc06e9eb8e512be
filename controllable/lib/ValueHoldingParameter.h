#pragma once

#include "controllable/lib/AbstractParameter.h"

namespace tvnControllableLib
{
/** The ordinary parameter, created by ParameterType::createParameter: it holds its own
    current, default, minimum and maximum values, value list and choices, made by its type.

    After construction the minimum and maximum are unset (unbounded), the default holds the
    type's initial datum (0, false or the empty text) and the current value a copy of it.

    Lifecycle: reference counted. Its destructor cancels its queued change entries in the
    type's FIFO, so it may go away while changes are queued.
    Threads: see Parameter; replaceValue and setValueList run on the thread that edits.
*/
class ValueHoldingParameter : public AbstractParameter
{
public:
    using ParameterType = tvnControllableAPI::ParameterType;
    using ParameterValue = tvnControllableAPI::ParameterValue;
    using ParameterValueList = tvnControllableAPI::ParameterValueList;
    using ValueConverter = tvnControllableAPI::ValueConverter;
    using ValueModifier = tvnControllableAPI::ValueModifier;

    ValueHoldingParameter (const juce::String& name, ParameterType& type);
    ~ValueHoldingParameter() override;

    ParameterType* getType() const override;
    ValueConverter* getConverter() const override;
    ValueModifier* getModifier() const override;
    ParameterValue* getValue() const override;
    ParameterValueList* getValueList() const override;
    ParameterValue* getDefaultValue() const override;
    ParameterValue* getMinimum() const override;
    ParameterValue* getMaximum() const override;
    ParameterValueList* getChoices() const override;

    void replaceValue (ParameterValue* oldValue, ParameterValue* newValue) override;
    void setValueList (ParameterValueList* oldList, ParameterValueList* newList) override;
    void setConverter (ValueConverter* converter) override;
    void setModifier (ValueModifier* modifier) override;
    Parameter* createCopy (const juce::String& name, ParameterType* type) override;

private:
    ParameterType::Ptr type;
    ValueConverter::Ptr converter;
    ValueModifier::Ptr modifier;
    ParameterValue::Ptr value;
    ParameterValueList::Ptr valueList;
    ParameterValue::Ptr defaultValue;
    ParameterValue::Ptr minimum;
    ParameterValue::Ptr maximum;
    ParameterValueList::Ptr choices;
};
} // namespace tvnControllableLib
