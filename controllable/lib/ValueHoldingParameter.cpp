/*
 * Builds and holds the value objects and lists of one parameter, all made by its type. These
 * objects point back at the parameter and look up its bounds, choices and converter while they
 * work, so the order of construction and release matters. Replacing a value or list swaps the
 * counted reference in the matching slot and then notifies the listeners.
 */
#include "controllable/lib/ValueHoldingParameter.h"

#include "controllable/api/ValueRole.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

ValueHoldingParameter::ValueHoldingParameter (const juce::String& name, ParameterType& typeToUse)
    : AbstractParameter (name),
      type (&typeToUse),
      converter (typeToUse.getDefaultConverter()),
      modifier (typeToUse.getDefaultModifier())
{
    // Bounds and choices are made before the values that may consult them: StringParameterValue,
    // for one, uses getChoices without a null test when it looks for its choice index.
    minimum = type->createValue (this, ValueRole::minimum);
    maximum = type->createValue (this, ValueRole::maximum);
    choices = type->createValueList (this, ValueRole::choices);
    defaultValue = type->createInitialisedValue (this, ValueRole::defaultValue);
    value = type->createValue (this, ValueRole::current);
    value->assign (*defaultValue);
    valueList = type->createValueList (this, ValueRole::valueList);
}

ValueHoldingParameter::~ValueHoldingParameter()
{
    // Must run before type is released below.
    type->forgetChangedParameter (this);

    // The values are let go first, and the modifier, converter and type last, so those three are
    // still set while the values are destroyed.
    choices = nullptr;
    maximum = nullptr;
    minimum = nullptr;
    defaultValue = nullptr;
    valueList = nullptr;
    value = nullptr;
    modifier = nullptr;
    converter = nullptr;
    type = nullptr;
}

ParameterType* ValueHoldingParameter::getType() const
{
    return type.get();
}

ValueConverter* ValueHoldingParameter::getConverter() const
{
    return converter.get();
}

ValueModifier* ValueHoldingParameter::getModifier() const
{
    return modifier.get();
}

ParameterValue* ValueHoldingParameter::getValue() const
{
    return value.get();
}

ParameterValueList* ValueHoldingParameter::getValueList() const
{
    return valueList.get();
}

ParameterValue* ValueHoldingParameter::getDefaultValue() const
{
    return defaultValue.get();
}

ParameterValue* ValueHoldingParameter::getMinimum() const
{
    return minimum.get();
}

ParameterValue* ValueHoldingParameter::getMaximum() const
{
    return maximum.get();
}

ParameterValueList* ValueHoldingParameter::getChoices() const
{
    return choices.get();
}

void ValueHoldingParameter::replaceValue (ParameterValue* oldValue, ParameterValue* newValue)
{
    for (auto* slot : { &value, &minimum, &maximum, &defaultValue })
    {
        // The old pointer only selects the slot. The assignment may destroy that object, so it is
        // not used afterwards. When no slot matches, nothing is swapped but listeners are still
        // notified.
        if (slot->get() == oldValue)
        {
            *slot = newValue;
            break;
        }
    }
    notifyListeners (false);
}

void ValueHoldingParameter::setValueList (ParameterValueList* oldList, ParameterValueList* newList)
{
    if (valueList.get() == oldList)
    {
        valueList = newList;
    }
    else if (choices.get() == oldList)
    {
        choices = newList;
        // Indices found in the old choices may name a different entry in the new ones, so the
        // current value and each value list item search again.
        if (value != nullptr)
            value->updateChoiceIndex();
        if (valueList != nullptr)
            for (auto* item : valueList->getItems())
                item->updateChoiceIndex();
    }
    notifyListeners (false);
}

void ValueHoldingParameter::setConverter (ValueConverter* newConverter)
{
    // Unlike a replaced value or list, a new converter is not reported to listeners.
    if (converter.get() != newConverter)
        converter = newConverter;
}

void ValueHoldingParameter::setModifier (ValueModifier* newModifier)
{
    if (modifier.get() != newModifier)
        modifier = newModifier;
}

Parameter* ValueHoldingParameter::createCopy (const juce::String& name, ParameterType*)
{
    // The copy has no listeners yet, so filling it calls nobody while it has no reference.
    auto* copy = type->createParameter (name);

    auto copyList = [] (ParameterValueList& from, ParameterValueList& to)
    {
        to.clear();
        // addNew lets the target list make the item, so it belongs to the copy and not to this
        // parameter.
        for (auto* item : from.getItems())
            to.addNew()->assign (*item);
    };
    copyList (*choices, *copy->getChoices());
    copyList (*valueList, *copy->getValueList());

    // The current value goes in while the copy's bounds are still unset, so they cannot clamp it.
    copy->getValue()->assign (*value);
    copy->getMinimum()->assign (*minimum);
    copy->getMaximum()->assign (*maximum);
    copy->getDefaultValue()->assign (*defaultValue);
    return copy;
}
} // namespace tvnControllableLib
