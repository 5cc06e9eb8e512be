#pragma once

#include "controllable/api/Controllable.h"
#include "controllable/lib/AbstractDelegatingParameter.h"
#include "controllable/lib/DynamicValueProvider.h"
#include "controllable/lib/DynamicForwardingChangeListener.h"

#include <memory>

namespace tvnControllableLib
{
/** A delegating parameter whose target is the parameter named targetName in whichever
    controllable a provider currently yields (for example the loop being edited). Every
    delegated operation resolves the target first; when the controllable is the same as last
    time this costs one provider call and a pointer comparison. The parameter is registered
    only with its current target, and a selector listener resolves again as soon as the
    selecting parameter changes, then reports.

    Without a target (no controllable, or no parameter of that name in it) getTarget returns
    null and reads go to a private stand-in parameter of the last seen type (float when none)
    that holds that type's defaults; writes to it reach nothing. The parameter is always
    transient and creates no automation handle of its own.

    Lifecycle: reference counted; owns its selector listener; does not own the provider, whose
    owner calls detachProvider before the provider goes.
    Threads: resolution changes fields and registrations unguarded: message thread only.
*/
class DynamicDelegatingParameter : public AbstractDelegatingParameter
{
public:
    using Controllable = tvnControllableAPI::Controllable;
    using Provider = DynamicValueProvider<Controllable*>;

    DynamicDelegatingParameter (const juce::String& name, const juce::String& targetName, Provider* targetProvider);
    ~DynamicDelegatingParameter() override;

    /** Installs (and owns) the listener on the parameter that selects the target. */
    void setSelectorListener (DynamicForwardingChangeListener* listener);

    /** Called by the provider's owner before the provider goes: the parameter may be held
        longer (by views, bindings, a change still queued), so from now on it has no target,
        asks no provider and no longer follows its selector. */
    void detachProvider();

    Parameter* getTarget() override;
    void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter) override;
    bool isTransient() const override;

    tvnControllableAPI::AutomationHandle* createAutomationHandle (juce::AudioProcessor* processor,
                                                                  const juce::String& hostId,
                                                                  tvnControllableAPI::AutomationNormalizer* normaliser) override;
    void releaseAutomationHandle() override;
    tvnControllableAPI::AutomationHandle* getAutomationHandle() const override;

protected:
    Parameter* getReadTarget() const override;

private:
    void dropTarget();
    void rememberType (ParameterType* type);

    const juce::String targetName;
    Provider* targetProvider;
    Controllable* currentControllable = nullptr;
    Parameter::Ptr currentTarget;
    ParameterType* currentType = nullptr;
    std::unique_ptr<DynamicForwardingChangeListener> selectorListener;

    Parameter::Ptr standIn;
    ParameterType::Ptr standInType;
    juce::ReferenceCountedArray<ParameterType> typesUsed; // whose FIFOs may hold this parameter
};
} // namespace tvnControllableLib
