/*
 * Works in two passes: the first pairs each new forwarded name with the own name behind it, the
 * second gathers the targets that know this own name and lets selectTarget pick one to delegate
 * to.
 */
#include "controllable/lib/ForwardToFirstStrategy.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

void ForwardToFirstStrategy::buildForwardedParameters (const juce::ReferenceCountedArray<Controllable>& targets,
                                                       juce::ReferenceCountedArray<Parameter>& out)
{
    // Parallel arrays: index i in both describes one exposed parameter, so they must always grow
    // together.
    juce::StringArray forwardedNames;
    juce::StringArray ownNames;
    for (auto* controllable : targets)
    {
        for (auto* parameter : controllable->getParameters())
        {
            const auto forwarded = getForwardedName (parameter, controllable);
            if (! forwardedNames.contains (forwarded))
            {
                forwardedNames.add (forwarded);
                ownNames.add (parameter->getName());
            }
        }
    }

    for (int i = 0; i < forwardedNames.size(); ++i)
    {
        juce::ReferenceCountedArray<Controllable> candidates;
        for (auto* controllable : targets)
            if (controllable->findParameter (ownNames[i]) != nullptr)
                candidates.add (controllable);

        // When no target is selected, or no delegating parameter is created, the name is left out.
        // Adding to out takes the reference that createDelegatingParameter does not.
        if (auto selected = selectTarget (candidates, ownNames[i], forwardedNames[i]))
            if (auto* parameter = createDelegatingParameter (selected->findParameter (ownNames[i]), selected.get()))
                out.add (parameter);
    }
}

int ForwardToFirstStrategy::getSelectionPolicy (const juce::String&, const juce::ReferenceCountedArray<Controllable>&)
{
    return takeFirst;
}
} // namespace tvnControllableLib
