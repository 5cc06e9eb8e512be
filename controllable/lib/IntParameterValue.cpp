/*
 * Gives an int datum its text, double and bool forms through the converter. Typed reads start from
 * getValue, so they see the modifier's result; typed writes convert to int first and then go
 * through setValue. A failed conversion returns its status before setValue is reached, which
 * leaves the datum as it was.
 */
#include "controllable/lib/IntParameterValue.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

IntParameterValue::IntParameterValue (Parameter* ownerToUse, int roleToUse)
    : ConvertingParameterValue<int> (ownerToUse, roleToUse, 0)
{
}

juce::String IntParameterValue::toString() const
{
    if (isUnset())
        return getConverter()->getUnsetText();
    juce::String text;
    getConverter()->intToText (getValue(), text);
    return text;
}

double IntParameterValue::getAsDouble() const
{
    // The converter's status is ignored, so 0.0 is the result if it leaves out untouched.
    double out = 0.0;
    getConverter()->intToDouble (getValue(), out);
    return out;
}

int IntParameterValue::getAsInt() const
{
    return getValue();
}

bool IntParameterValue::getAsBool() const
{
    bool out = false;
    getConverter()->intToBool (getValue(), out);
    return out;
}

void IntParameterValue::updateChoiceIndex()
{
    // Drops the cached index rather than searching the choices on every change.
    invalidateChoiceIndex();
}

int IntParameterValue::findChoiceIndex() const
{
    const auto& items = owner->getChoices()->getItems();
    // Read once, before the loop, so that all choices are compared with the same value even if
    // another thread writes meanwhile.
    const int value = getAsInt();
    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items.getObjectPointerUnchecked (i);
        // Unset choices never match, and of equal ones the first wins: with choices 10, 20, 20 a
        // value of 20 gives index 1.
        if (! item->isUnset() && item->getAsInt() == value)
            return i;
    }
    return -1;
}

int IntParameterValue::snapToNearestChoice()
{
    return 0;
}

int IntParameterValue::setFromString (const juce::String& text)
{
    int value = 0;
    if (const int status = getConverter()->textToInt (text, value))
        return status;
    return setValue (value);
}

int IntParameterValue::setAsDouble (const double& value)
{
    int converted = 0;
    if (const int status = getConverter()->doubleToInt (value, converted))
        return status;
    return setValue (converted);
}

int IntParameterValue::setAsInt (const int& value)
{
    return setValue (value);
}

int IntParameterValue::setAsBool (const bool& value)
{
    int converted = 0;
    if (const int status = getConverter()->boolToInt (value, converted))
        return status;
    return setValue (converted);
}

int IntParameterValue::constrain (const int& in, int& out)
{
    // Clamping comes before toStored because the bounds apply to the outer value, not the stored
    // one: with bounds 0 to 10, an input of 15 reaches toStored as 10.
    const int clamped = clampToBounds (in, [] (const ParameterValue& bound) { return bound.getAsInt(); });
    return toStored (clamped, out);
}
} // namespace tvnControllableLib
