#pragma once

#include "controllable/lib/ForwardingStrategy.h"

namespace tvnControllableLib
{
/** The default strategy operations shared by the system's strategies: selection by policy
    (2 first candidate, 3 last, otherwise none), forwarded name = own name, plain and
    multi-target delegating parameters named by getForwardedName.

    Lifecycle and threads: see ForwardingStrategy. */
class AbstractForwardingStrategy : public ForwardingStrategy
{
public:
    Controllable::Ptr selectTarget (const juce::ReferenceCountedArray<Controllable>& candidates,
                                    const juce::String& name, const juce::String& forwardedName) override;
    juce::String getForwardedName (Parameter* parameter, Controllable* controllable) override;
    Parameter* createDelegatingParameter (Parameter* parameter, Controllable* controllable) override;
    Parameter* createMultiTargetDelegatingParameter (Parameter* parameter,
                                                     const juce::ReferenceCountedArray<Controllable>& controllables) override;
};
} // namespace tvnControllableLib
