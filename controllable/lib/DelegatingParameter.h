#pragma once

#include "controllable/lib/AbstractDelegatingParameter.h"

namespace tvnControllableLib
{
/** A delegating parameter with one fixed target. It reports whenever its target reports, and
    its automation handle is its target's.

    Lifecycle: registered with the target (message-thread list) from construction to
    destruction; holds the target alive.
    Threads: see AbstractDelegatingParameter.
*/
class DelegatingParameter : public AbstractDelegatingParameter
{
public:
    DelegatingParameter (const juce::String& name, Parameter* target);
    ~DelegatingParameter() override;

    Parameter* getTarget() override;
    void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter) override;

    tvnControllableAPI::AutomationHandle* createAutomationHandle (juce::AudioProcessor* processor,
                                                                  const juce::String& hostId,
                                                                  tvnControllableAPI::AutomationNormalizer* normaliser) override;
    void releaseAutomationHandle() override;
    tvnControllableAPI::AutomationHandle* getAutomationHandle() const override;

protected:
    const Parameter::Ptr target;
};
} // namespace tvnControllableLib
