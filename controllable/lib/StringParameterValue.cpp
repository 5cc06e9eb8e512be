/*
 * Stores text and derives its numeric views through the converter: the getters parse the stored
 * text, while the setters format the number first and then take the same setValue path as plain
 * text. Bounds are compared as text in constrain, and choices by equality in findChoiceIndex.
 */
#include "controllable/lib/StringParameterValue.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

StringParameterValue::StringParameterValue (Parameter* ownerToUse, int roleToUse)
    : ConvertingParameterValue<juce::String> (ownerToUse, roleToUse, "0")
{
}

juce::String StringParameterValue::toString() const
{
    return getValue();
}

double StringParameterValue::getAsDouble() const
{
    double out = 0.0;
    // The status is ignored: if the converter leaves out untouched, the result is the 0.0 set
    // above.
    getConverter()->textToDouble (getValue(), out);
    return out;
}

int StringParameterValue::getAsInt() const
{
    int out = 0;
    getConverter()->textToInt (getValue(), out);
    return out;
}

bool StringParameterValue::getAsBool() const
{
    bool out = false;
    getConverter()->textToBool (getValue(), out);
    return out;
}

void StringParameterValue::updateChoiceIndex()
{
    // Searched at once: text belongs to the thread that edits it, so a reader on another
    // thread must not be the one to compare it.
    storeChoiceIndex (findChoiceIndex());
}

int StringParameterValue::findChoiceIndex() const
{
    const auto& items = owner->getChoices()->getItems();
    const auto value = toString();
    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items.getObjectPointerUnchecked (i);
        // Unset choices must be skipped because toString returns their text as well, which could
        // match. Among duplicates the lowest index wins.
        if (! item->isUnset() && item->toString() == value)
            return i;
    }
    return -1;
}

int StringParameterValue::snapToNearestChoice()
{
    // Text that matches no choice is kept unchanged, and this still counts as success.
    return 0;
}

int StringParameterValue::setFromString (const juce::String& text)
{
    return setValue (text);
}

int StringParameterValue::setAsDouble (const double& value)
{
    juce::String converted;
    // A non-zero status ends the call before setValue, so the stored text stays as it was.
    if (const int status = getConverter()->doubleToText (value, converted))
        return status;
    return setValue (converted);
}

int StringParameterValue::setAsInt (const int& value)
{
    juce::String converted;
    if (const int status = getConverter()->intToText (value, converted))
        return status;
    return setValue (converted);
}

int StringParameterValue::setAsBool (const bool& value)
{
    juce::String converted;
    if (const int status = getConverter()->boolToText (value, converted))
        return status;
    return setValue (converted);
}

int StringParameterValue::constrain (const juce::String& in, juce::String& out)
{
    // Text bounds apply to every role, the bounds included.
    juce::String clamped = in;
    auto* minimum = owner->getMinimum();
    auto* maximum = owner->getMaximum();
    if (minimum != nullptr && ! minimum->isUnset())
    {
        const auto low = minimum->toString();
        // This is text order, not numeric order: with a minimum of "9", the text "10" sorts lower
        // and becomes "9".
        if (clamped.compare (low) < 0)
            clamped = low;
    }
    if (maximum != nullptr && ! maximum->isUnset())
    {
        const auto high = maximum->toString();
        // The maximum is applied last and wins over a larger minimum: with bounds "m" and "c", "a"
        // first becomes "m" and then "c".
        if (clamped.compare (high) > 0)
            clamped = high;
    }
    return toStored (clamped, out);
}
} // namespace tvnControllableLib
