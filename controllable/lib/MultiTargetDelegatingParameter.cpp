/*
 * Listens to itself, so that a notification about this parameter copies the first target's value
 * to the other targets, while one about the first target is passed on to this parameter's own
 * listeners.
 */
#include "controllable/lib/MultiTargetDelegatingParameter.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

MultiTargetDelegatingParameter::MultiTargetDelegatingParameter (const juce::String& name, Parameter* firstTarget,
                                                                const juce::Array<Parameter*>& others)
    : DelegatingParameter (name, firstTarget)
{
    for (auto* other : others)
        otherTargets.add (other); // null entries stay as empty places
    addListener (this, true);
}

MultiTargetDelegatingParameter::~MultiTargetDelegatingParameter()
{
    // Undoes the constructor's registration, with the same flag, before the array gives up its
    // references to the targets.
    removeListener (this, true);
    while (! otherTargets.isEmpty())
        otherTargets.removeLast();
}

void MultiTargetDelegatingParameter::parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter)
{
    if (parameter.get() == this)
    {
        // The value comes from the first target, so the others all receive the same source.
        auto* source = target->getValue();
        for (auto* other : otherTargets)
            if (other != nullptr)
                other->getValue()->assign (*source);
    }
    if (parameter.get() == target.get())
        notifyListeners (false);
}
} // namespace tvnControllableLib
