/*
 * Keeps its own parameters and the forwarded ones in a single list. getParameters has the strategy
 * append the forwarded part on demand, and findParameter answers from a name table over that list,
 * or by the base class search when the table does not fit.
 */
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
    // Equal counts mean that nothing has been forwarded yet. With 3 own parameters and a list of 3
    // the strategy runs; if it appends 10, later calls compare 13 with 3 and skip it. addParameter
    // raises both sides by one, so it does not upset the test.
    if (parameters.size() == ownParameterCount && targetProvider != nullptr)
    {
        strategy->buildForwardedParameters (targetProvider->getTargets(), parameters);
        indexNames();
    }
    return parameters;
}

Parameter* DispatchingControllable::findParameter (const juce::String& name)
{
    auto& all = getParameters();
    // The starting value of -1 matches no size, so without a provider the search is used
    // throughout.
    if (indexedCount != all.size())
        return AbstractControllable::findParameter (name);
    const auto found = firstIndexByName.find (name);
    if (found == firstIndexByName.end())
        return nullptr;
    auto* parameter = all[found->second].get();
    // A list rearranged behind the table's back: the search answers instead.
    if (parameter == nullptr || parameter->getName() != name)
        return AbstractControllable::findParameter (name);
    return parameter;
}

void DispatchingControllable::addParameter (ParameterDef* parameter, bool transient)
{
    parameter->setTransient (transient);
    parameters.add (parameter);
    ++ownParameterCount;
    // The table grows only if it covered the whole list before this append; otherwise a gap would
    // go unnoticed.
    if (indexedCount == parameters.size() - 1)
    {
        // emplace keeps an earlier parameter of the same name, as the search would find it.
        firstIndexByName.emplace (parameter->getName(), indexedCount);
        ++indexedCount;
    }
}

void DispatchingControllable::indexNames()
{
    firstIndexByName.clear();
    firstIndexByName.reserve ((size_t) parameters.size());
    for (int i = 0; i < parameters.size(); ++i)
        firstIndexByName.emplace (parameters.getObjectPointerUnchecked (i)->getName(), i);
    indexedCount = parameters.size();
}
} // namespace tvnControllableLib
