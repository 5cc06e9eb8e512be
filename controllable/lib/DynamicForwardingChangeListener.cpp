/*
 * Follows the selecting parameter: a change there first brings the dynamic parameter's target up
 * to date and then takes the ordinary forwarding path.
 */
#include "controllable/lib/DynamicForwardingChangeListener.h"

#include "controllable/lib/DynamicDelegatingParameter.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

DynamicForwardingChangeListener::DynamicForwardingChangeListener (Parameter* selector,
                                                                  DynamicDelegatingParameter& dynamic,
                                                                  bool shouldRefreshChoiceIndexes)
    : ForwardingChangeListener (selector, &dynamic, shouldRefreshChoiceIndexes), dynamicParameter (dynamic)
{
}

void DynamicForwardingChangeListener::parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter)
{
    // Called for its side effect of moving the registration to the new target, which has to happen
    // before anyone is told of the change.
    dynamicParameter.getTarget();
    ForwardingChangeListener::parameterChanged (parameter);
}
} // namespace tvnControllableLib
