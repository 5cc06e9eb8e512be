/*
 * Keeps a list of counted references, so a parameter stays alive for as long as it is listed.
 */
#include "controllable/lib/ReferencingControllable.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

juce::ReferenceCountedArray<Parameter>& ReferencingControllable::getParameters()
{
    return parameters;
}

void ReferencingControllable::addParameter (Parameter* parameter)
{
    parameters.add (parameter);
}
} // namespace tvnControllableLib
