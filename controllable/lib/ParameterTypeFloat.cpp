/*
 * Supplies the float flag and the float value objects, and leaves parameter creation and change
 * delivery to the shared implementation.
 */
#include "controllable/lib/ParameterTypeFloat.h"

#include "controllable/lib/FloatParameterValue.h"

namespace tvnControllableLib
{
ParameterTypeFloat::ParameterTypeFloat (bool isVolatile)
{
    floatFlag = true;
    volatileFlag = isVolatile;
}

tvnControllableAPI::ParameterValue* ParameterTypeFloat::createValue (Parameter* owner, int role)
{
    return new FloatParameterValue (owner, role);
}

tvnControllableAPI::ParameterValue* ParameterTypeFloat::createInitialisedValue (Parameter* owner, int role)
{
    // A new value is set to 0.0 through its setter before the caller receives it.
    auto* value = createValue (owner, role);
    value->setAsDouble (0.0);
    return value;
}
} // namespace tvnControllableLib
