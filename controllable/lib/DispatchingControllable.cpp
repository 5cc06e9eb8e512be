#include "controllable/lib/DispatchingControllable.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

DispatchingControllable::DispatchingControllable (ForwardingStrategy* strategyToUse, TargetProvider* provider,
                                                  bool ownsProvider)
    : strategy (strategyToUse), targetProvider (provider), ownsTargetProvider (ownsProvider)
{
    jassert (strategy != nullptr);
}

DispatchingControllable::~DispatchingControllable()
{
    if (ownsTargetProvider)
        delete targetProvider;
    targetProvider = nullptr;
    strategy = nullptr;
}

juce::ReferenceCountedArray<Parameter>& DispatchingControllable::getParameters()
{
    if (parameters.size() == ownParameterCount && targetProvider != nullptr)
        strategy->buildForwardedParameters (targetProvider->getTargets(), parameters);
    return parameters;
}

void DispatchingControllable::addParameter (ParameterDef* parameter, bool transient)
{
    parameter->setTransient (transient);
    parameters.add (parameter);
    ++ownParameterCount;
}
} // namespace tvnControllableLib
