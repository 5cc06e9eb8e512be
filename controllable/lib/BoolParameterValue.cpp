/*
 * Holds a bool and translates it to and from text, double and int through the converter. A setter
 * that converts returns a non-zero converter status at once, before setValue, so the held value
 * stays; otherwise setValue runs constrain and stores its result.
 */
#include "controllable/lib/BoolParameterValue.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

BoolParameterValue::BoolParameterValue (Parameter* ownerToUse, int roleToUse)
    : ConvertingParameterValue<bool> (ownerToUse, roleToUse, false)
{
}

juce::String BoolParameterValue::toString() const
{
    // Tested first because boolToText receives only a bool and could not tell unset from false.
    if (isUnset())
        return getConverter()->getUnsetText();
    juce::String text;
    getConverter()->boolToText (getValue(), text);
    return text;
}

double BoolParameterValue::getAsDouble() const
{
    // The converter's status is dropped, so a conversion that writes nothing reads as 0.0.
    double out = 0.0;
    getConverter()->boolToDouble (getValue(), out);
    return out;
}

int BoolParameterValue::getAsInt() const
{
    int out = 0;
    getConverter()->boolToInt (getValue(), out);
    return out;
}

bool BoolParameterValue::getAsBool() const
{
    return getValue();
}

void BoolParameterValue::updateChoiceIndex()
{
    invalidateChoiceIndex();
}

int BoolParameterValue::findChoiceIndex() const
{
    const auto& items = owner->getChoices()->getItems();
    const bool value = getAsBool();
    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items.getObjectPointerUnchecked (i);
        // Unset items are skipped, since their bool could match by accident. With items unset,
        // false, true, a held true gives 2; among duplicates the first wins.
        if (! item->isUnset() && item->getAsBool() == value)
            return i;
    }
    return -1;
}

int BoolParameterValue::snapToNearestChoice()
{
    // Leaves the value untouched and reports success.
    return 0;
}

int BoolParameterValue::setFromString (const juce::String& text)
{
    bool value = false;
    if (const int status = getConverter()->textToBool (text, value))
        return status;
    return setValue (value);
}

int BoolParameterValue::setAsDouble (const double& value)
{
    bool converted = false;
    if (const int status = getConverter()->doubleToBool (value, converted))
        return status;
    return setValue (converted);
}

int BoolParameterValue::setAsInt (const int& value)
{
    bool converted = false;
    if (const int status = getConverter()->intToBool (value, converted))
        return status;
    return setValue (converted);
}

int BoolParameterValue::setAsBool (const bool& value)
{
    return setValue (value);
}

int BoolParameterValue::constrain (const bool& in, bool& out)
{
    return toStored (in, out);
}
} // namespace tvnControllableLib
