#include "controllable/lib/AbstractParameterValue.h"

#include "controllable/api/Parameter.h"
#include "controllable/api/ValueRole.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

AbstractParameterValue::AbstractParameterValue (Parameter* ownerToUse, int roleToUse)
    : owner (ownerToUse), role (roleToUse)
{
}

bool AbstractParameterValue::isUnset() const
{
    return unset.load (std::memory_order_relaxed);
}

int AbstractParameterValue::getChoiceIndex() const
{
    return choiceIndex.load (std::memory_order_relaxed);
}

int AbstractParameterValue::clear()
{
    unset.store (true, std::memory_order_relaxed);
    reportChange();
    return 0;
}

int AbstractParameterValue::assign (ParameterValue& other)
{
    if (ownerHasChoices())
        choiceIndex.store (other.getChoiceIndex(), std::memory_order_relaxed);

    if (other.isUnset())
        return clear();

    auto* type = owner->getType();
    if (type->isFloat())
        return setAsDouble (other.getAsDouble());
    if (type->isString())
        return setFromString (other.toString());
    if (type->isInt())
        return setAsInt (other.getAsInt());
    if (type->isBool())
        return setAsBool (other.getAsBool());
    return 1;
}

int AbstractParameterValue::replaceWith (ParameterValue* newValue)
{
    owner->replaceValue (this, newValue);
    return 0;
}

Parameter* AbstractParameterValue::getParameter() const
{
    return owner;
}

int AbstractParameterValue::getRole() const
{
    return role;
}

ValueConverter* AbstractParameterValue::getConverter() const
{
    return owner->getConverter();
}

ValueModifier* AbstractParameterValue::getModifier() const
{
    return owner->getModifier();
}

void AbstractParameterValue::reportChange()
{
    if (auto* strategy = owner->getChangeListenerStrategy())
        strategy->onChange();
}

bool AbstractParameterValue::isBound() const noexcept
{
    return role == ValueRole::minimum || role == ValueRole::maximum;
}

bool AbstractParameterValue::ownerHasChoices() const
{
    auto* choices = owner->getChoices();
    return choices != nullptr && choices->size() > 0;
}
} // namespace tvnControllableLib
