/*
 * Hands out the parameter array by reference, so what addParameter appends shows up at once for
 * whoever already holds it.
 */
#include "controllable/lib/BasicControllable.h"

#include "controllable/api/ParameterDef.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

juce::ReferenceCountedArray<Parameter>& BasicControllable::getParameters()
{
    return parameters;
}

void BasicControllable::addParameter (ParameterDef* parameter, bool transient)
{
    parameter->setTransient (transient);
    parameters.add (parameter);
}
} // namespace tvnControllableLib
