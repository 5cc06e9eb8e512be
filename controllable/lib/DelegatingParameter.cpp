/*
 * Ties a parameter to one target for its whole life. The constructor registers this object as a
 * listener on the target, a report from the target is passed on to this object's own listeners,
 * and the automation handle calls go straight to the target. The destructor undoes the
 * registration.
 */
#include "controllable/lib/DelegatingParameter.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

DelegatingParameter::DelegatingParameter (const juce::String& name, Parameter* targetToUse)
    : AbstractDelegatingParameter (name), target (targetToUse)
{
    jassert (target != nullptr);
    target->addListener (this, false);
}

DelegatingParameter::~DelegatingParameter()
{
    target->removeListener (this, false);
    // The target's type may still have this object noted as changed, and that entry must not
    // outlive it.
    target->getType()->forgetChangedParameter (this);
}

Parameter* DelegatingParameter::getTarget()
{
    return target.get();
}

void DelegatingParameter::parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter)
{
    if (parameter.get() == target.get())
        notifyListeners (false);
}

AutomationHandle* DelegatingParameter::createAutomationHandle (juce::AudioProcessor* processor,
                                                               const juce::String& hostId,
                                                               AutomationNormalizer* normaliser)
{
    return target->createAutomationHandle (processor, hostId, normaliser);
}

void DelegatingParameter::releaseAutomationHandle()
{
    // This object keeps no handle itself, so the one released is the target's.
    target->releaseAutomationHandle();
}

AutomationHandle* DelegatingParameter::getAutomationHandle() const
{
    return target->getAutomationHandle();
}
} // namespace tvnControllableLib
