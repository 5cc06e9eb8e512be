/*
 * Supplies the int flag and the int value objects, and leaves parameter creation and change
 * delivery to the shared implementation.
 */
#include "controllable/lib/ParameterTypeInt.h"

#include "controllable/lib/IntParameterValue.h"

namespace tvnControllableLib
{
ParameterTypeInt::ParameterTypeInt (bool isVolatile)
{
    intFlag = true;
    volatileFlag = isVolatile;
}

tvnControllableAPI::ParameterValue* ParameterTypeInt::createValue (Parameter* owner, int role)
{
    return new IntParameterValue (owner, role);
}

tvnControllableAPI::ParameterValue* ParameterTypeInt::createInitialisedValue (Parameter* owner, int role)
{
    // A new value is set to 0 through its setter before the caller receives it.
    auto* value = createValue (owner, role);
    value->setAsInt (0);
    return value;
}
} // namespace tvnControllableLib
