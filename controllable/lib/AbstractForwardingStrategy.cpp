/*
 * Picks one controllable out of several candidates by policy, and builds the parameters that
 * delegate to one target or to many. Both factories name their result through getForwardedName.
 */
#include "controllable/lib/AbstractForwardingStrategy.h"

#include "controllable/lib/MultiTargetDelegatingParameter.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

Controllable::Ptr AbstractForwardingStrategy::selectTarget (const juce::ReferenceCountedArray<Controllable>& candidates,
                                                            const juce::String& name, const juce::String&)
{
    if (candidates.isEmpty())
        return nullptr;
    // The policy is asked only when there are candidates. Any answer other than takeFirst or
    // takeLast selects nothing and gives null.
    switch (getSelectionPolicy (name, candidates))
    {
        case takeFirst: return candidates.getFirst();
        case takeLast:  return candidates.getLast();
        default:        return nullptr;
    }
}

juce::String AbstractForwardingStrategy::getForwardedName (Parameter* parameter, Controllable*)
{
    return parameter->getName();
}

Parameter* AbstractForwardingStrategy::createDelegatingParameter (Parameter* parameter, Controllable* controllable)
{
    return new DelegatingParameter (getForwardedName (parameter, controllable), parameter);
}

Parameter* AbstractForwardingStrategy::createMultiTargetDelegatingParameter (Parameter* parameter,
                                                                             const juce::ReferenceCountedArray<Controllable>& controllables)
{
    // This one name, derived from the first controllable, is both the search key in every
    // controllable and the name of the new parameter.
    const auto name = getForwardedName (parameter, controllables.getFirst().get());
    juce::Array<Parameter*> found;
    for (auto* controllable : controllables)
        found.add (controllable->findParameter (name));
    if (found.isEmpty() || found.getFirst() == nullptr)
        return nullptr; // the first target must exist
    // The first match is split off from the rest. Later misses stay as null entries: matches [a,
    // null, c] give first = a and found = [null, c].
    const auto first = found.removeAndReturn (0);
    return new MultiTargetDelegatingParameter (name, first, found);
}
} // namespace tvnControllableLib
