#pragma once

#include "controllable/lib/ForwardingChangeListener.h"

namespace tvnControllableLib
{
class DynamicDelegatingParameter;

/** Watches the parameter that selects a dynamic delegating parameter's target: resolves the
    target again, then makes the dynamic parameter report.

    Lifecycle: owned by the dynamic parameter; registered with the selector while it lives.
    Threads: message thread. */
class DynamicForwardingChangeListener : public ForwardingChangeListener
{
public:
    DynamicForwardingChangeListener (Parameter* selector, DynamicDelegatingParameter& dynamicParameter,
                                     bool refreshChoiceIndexes);

    void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter) override;

private:
    DynamicDelegatingParameter& dynamicParameter;
};
} // namespace tvnControllableLib
