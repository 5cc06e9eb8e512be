/*
 * Builds bool parameters in two steps: the shared implementation creates the parameter, then this
 * type adds its choices and bounds.
 */
#include "controllable/lib/ParameterTypeBool.h"

#include "controllable/lib/BoolParameterValue.h"

namespace tvnControllableLib
{
ParameterTypeBool::ParameterTypeBool (bool isVolatile)
{
    // The base class starts with every flag false, so this assignment is what makes isBool answer
    // true.
    boolFlag = true;
    volatileFlag = isVolatile;
}

tvnControllableAPI::ParameterDef* ParameterTypeBool::createParameter (const juce::String& name)
{
    auto* parameter = ParameterTypeImpl::createParameter (name);
    parameter->getChoices()->addBool (false);
    parameter->getChoices()->addBool (true);
    parameter->getMinimum()->setAsBool (false);
    parameter->getMaximum()->setAsBool (false);
    return parameter;
}

tvnControllableAPI::ParameterValue* ParameterTypeBool::createValue (Parameter* owner, int role)
{
    return new BoolParameterValue (owner, role);
}

tvnControllableAPI::ParameterValue* ParameterTypeBool::createInitialisedValue (Parameter* owner, int role)
{
    // The value object is created first and then set to false through its setter, and the caller
    // receives the raw pointer.
    auto* value = createValue (owner, role);
    value->setAsBool (false);
    return value;
}
} // namespace tvnControllableLib
