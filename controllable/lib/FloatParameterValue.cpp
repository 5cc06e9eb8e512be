/*
 * Presents a double as text, int or bool through the converter, and takes those forms back by
 * converting to double and calling setValue. constrain turns a candidate into the datum to store,
 * or refuses it. The choice index follows from the value: findChoiceIndex looks for a matching
 * choice, and snapToNearestChoice moves the value onto one. Setters pass a nonzero status up to
 * the caller.
 */
#include "controllable/lib/FloatParameterValue.h"

#include "controllable/api/ValueStatus.h"

#include <cmath>

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

namespace
{
    constexpr double choiceTolerance = 1e-7;
}

FloatParameterValue::FloatParameterValue (Parameter* ownerToUse, int roleToUse)
    : ConvertingParameterValue<double> (ownerToUse, roleToUse, 0.0)
{
}

juce::String FloatParameterValue::toString() const
{
    if (isUnset())
        return getConverter()->getUnsetText();
    juce::String text;
    getConverter()->doubleToText (getValue(), text);
    return text;
}

double FloatParameterValue::getAsDouble() const
{
    return getValue();
}

int FloatParameterValue::getAsInt() const
{
    // The converter's status is dropped here, so the variable starts at 0 to have a defined value
    // whatever the converter does.
    int out = 0;
    getConverter()->doubleToInt (getValue(), out);
    return out;
}

bool FloatParameterValue::getAsBool() const
{
    bool out = false;
    getConverter()->doubleToBool (getValue(), out);
    return out;
}

void FloatParameterValue::updateChoiceIndex()
{
    invalidateChoiceIndex();
}

int FloatParameterValue::findChoiceIndex() const
{
    const auto& items = owner->getChoices()->getItems();
    const double value = getAsDouble();
    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items.getObjectPointerUnchecked (i);
        // Computed doubles rarely match exactly, so a difference below 1e-7 counts as equal: 0.1 +
        // 0.2 finds a choice of 0.3. The first match wins.
        if (! item->isUnset() && std::abs (item->getAsDouble() - value) < choiceTolerance)
            return i;
    }
    return -1;
}

int FloatParameterValue::snapToNearestChoice()
{
    // Cleared up front, so that leaving early or failing to set the value does not keep an old
    // index.
    storeChoiceIndex (-1);
    const auto& items = owner->getChoices()->getItems();
    const double value = getAsDouble();
    int nearest = -1;
    double nearestDistance = 0.0;
    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items.getObjectPointerUnchecked (i);
        if (item->isUnset())
            continue;
        const double distance = std::abs (item->getAsDouble() - value);
        // The first set item is taken whatever its distance. The strict comparison then keeps the
        // earlier item on a tie: for 0.5 with choices 0 and 1, index 0 stays.
        if (nearest < 0 || distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }
    // Having no choices, or only unset ones, is not an error; the value stays as it is.
    if (nearest < 0)
        return 0;

    const int status = setAsDouble (items.getObjectPointerUnchecked (nearest)->getAsDouble());
    if (status == 0)
        storeChoiceIndex (nearest);
    return status;
}

int FloatParameterValue::setFromString (const juce::String& text)
{
    double value = 0.0;
    // A text the converter refuses returns here, before the current value is touched.
    if (const int status = getConverter()->textToDouble (text, value))
        return status;
    return setValue (value);
}

int FloatParameterValue::setAsDouble (const double& value)
{
    return setValue (value);
}

int FloatParameterValue::setAsInt (const int& value)
{
    double converted = 0.0;
    if (const int status = getConverter()->intToDouble (value, converted))
        return status;
    return setValue (converted);
}

int FloatParameterValue::setAsBool (const bool& value)
{
    double converted = 0.0;
    if (const int status = getConverter()->boolToDouble (value, converted))
        return status;
    return setValue (converted);
}

int FloatParameterValue::constrain (const double& in, double& out)
{
    // NaN passes every bound (each comparison is false) and an infinity only one side of
    // them; texts, files and hosts can carry either, and no reader of a float expects one.
    if (! std::isfinite (in))
        return ValueStatus::notFinite;
    // Bounds are read in presented form, so clamping comes before the mapping to the stored form.
    // With a decibel modifier of base 10, factor 20, reference 1 and a floor below -60, a minimum
    // of -60 turns -80 into -60, which is then stored as a gain of 0.001.
    const double clamped = clampToBounds (in, [] (const ParameterValue& bound) { return bound.getAsDouble(); });
    double stored = clamped;
    if (const int status = toStored (clamped, stored))
        return status;
    if (! std::isfinite (stored))
        return ValueStatus::notFinite; // a modifier's mapping overflowed
    // Written only once all checks have passed, so out keeps its previous content on failure.
    out = stored;
    return 0;
}
} // namespace tvnControllableLib
