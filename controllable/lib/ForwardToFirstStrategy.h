#pragma once

#include "controllable/lib/AbstractForwardingStrategy.h"

namespace tvnControllableLib
{
/** Exposes every forwarded name found in the targets once (in order of first appearance),
    delegating to the first target that has a parameter of the own name.

    Lifecycle and threads: see ForwardingStrategy. */
class ForwardToFirstStrategy : public AbstractForwardingStrategy
{
public:
    void buildForwardedParameters (const juce::ReferenceCountedArray<Controllable>& targets,
                                   juce::ReferenceCountedArray<Parameter>& out) override;
    int getSelectionPolicy (const juce::String& name, const juce::ReferenceCountedArray<Controllable>& candidates) override;
};
} // namespace tvnControllableLib
