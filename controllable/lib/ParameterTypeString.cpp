/*
 * Supplies the string flag and the string value objects, and leaves parameter creation and change
 * delivery to the shared implementation.
 */
#include "controllable/lib/ParameterTypeString.h"

#include "controllable/lib/StringParameterValue.h"

namespace tvnControllableLib
{
ParameterTypeString::ParameterTypeString (bool isVolatile)
{
    stringFlag = true;
    volatileFlag = isVolatile;
}

tvnControllableAPI::ParameterValue* ParameterTypeString::createValue (Parameter* owner, int role)
{
    return new StringParameterValue (owner, role);
}

tvnControllableAPI::ParameterValue* ParameterTypeString::createInitialisedValue (Parameter* owner, int role)
{
    // A new value is given an empty string through its setter before the caller receives it.
    auto* value = createValue (owner, role);
    value->setFromString ({});
    return value;
}
} // namespace tvnControllableLib
