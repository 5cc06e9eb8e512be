#include "controllable/lib/DynamicDelegatingParameter.h"

#include "controllable/lib/ParameterTypeFloat.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

DynamicDelegatingParameter::DynamicDelegatingParameter (const juce::String& name, const juce::String& nameInTarget,
                                                        Provider* provider)
    : AbstractDelegatingParameter (name), targetName (nameInTarget), targetProvider (provider)
{
    standInType = ParameterTypeFloat::instance.get();
    rememberType (standInType.get());
}

DynamicDelegatingParameter::~DynamicDelegatingParameter()
{
    // A queued change may sit with the type of an earlier target, so asking only the current type
    // would not be enough.
    for (auto* type : typesUsed)
        type->forgetChangedParameter (this);
    // The selector listener goes before the target, since its callback runs getTarget, which could
    // register this object with a target again.
    if (selectorListener != nullptr)
    {
        selectorListener->disconnect();
        selectorListener.reset();
    }
    if (currentTarget != nullptr)
        currentTarget->removeListener (this, false);
    currentTarget = nullptr;
    standIn = nullptr;
    ownChoices = nullptr;
}

void DynamicDelegatingParameter::setSelectorListener (DynamicForwardingChangeListener* listener)
{
    if (selectorListener != nullptr)
        selectorListener->disconnect();
    selectorListener.reset (listener);
}

void DynamicDelegatingParameter::detachProvider()
{
    // Cleared first, so that a getTarget call from now on finds no controllable instead of asking
    // the provider.
    targetProvider = nullptr;
    if (selectorListener != nullptr)
    {
        selectorListener->disconnect();
        selectorListener.reset();
    }
    dropTarget();
}

void DynamicDelegatingParameter::dropTarget()
{
    if (currentTarget != nullptr)
    {
        currentTarget->removeListener (this, false);
        standInType = currentTarget->getType();
    }
    currentControllable = nullptr;
    currentTarget = nullptr;
    currentType = nullptr;
}

void DynamicDelegatingParameter::rememberType (ParameterType* type)
{
    if (type != nullptr && ! typesUsed.contains (type))
        typesUsed.add (type);
}

Parameter* DynamicDelegatingParameter::getTarget()
{
    Controllable* controllable = nullptr;
    if (targetProvider != nullptr)
        targetProvider->getValue (nullptr, controllable);

    if (controllable == nullptr)
    {
        dropTarget();
        return nullptr;
    }
    // targetName is fixed, so the same controllable means the target found earlier can be reused
    // without another lookup.
    if (controllable == currentControllable)
        return currentTarget.get();

    if (currentTarget != nullptr)
        currentTarget->removeListener (this, false);

    auto* found = controllable->findParameter (targetName);
    // dropTarget leaves currentControllable null, so the next call searches again and can find a
    // parameter added in the meantime.
    if (found == nullptr)
    {
        dropTarget();
        return nullptr;
    }
    currentTarget = found;
    currentTarget->addListener (this, false);
    currentControllable = controllable;
    currentType = currentTarget->getType();
    rememberType (currentType);
    return currentTarget.get();
}

Parameter* DynamicDelegatingParameter::getReadTarget() const
{
    auto* self = const_cast<DynamicDelegatingParameter*> (this);
    if (auto* target = self->getTarget())
        return target;

    // The stand-in keeps readers (describe, views) working while nothing is selected.
    if (standIn == nullptr || standIn->getType() != standInType.get())
        self->standIn = standInType->createParameter (targetName);
    return standIn.get();
}

void DynamicDelegatingParameter::parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter)
{
    // Without the null test, a null report while there is no target would compare equal and
    // notify.
    if (parameter != nullptr && parameter.get() == currentTarget.get())
        notifyListeners (false);
}

bool DynamicDelegatingParameter::isTransient() const
{
    return true;
}

AutomationHandle* DynamicDelegatingParameter::createAutomationHandle (juce::AudioProcessor*, const juce::String&,
                                                                      AutomationNormalizer* normaliser)
{
    delete normaliser; // the caller handed it over; nothing takes it
    return nullptr;
}

void DynamicDelegatingParameter::releaseAutomationHandle()
{
}

AutomationHandle* DynamicDelegatingParameter::getAutomationHandle() const
{
    if (auto* target = const_cast<DynamicDelegatingParameter*> (this)->getTarget())
        return target->getAutomationHandle();
    return nullptr;
}
} // namespace tvnControllableLib
