/*
 * Finds and lists parameters through getParameters(), but on destruction empties its own array
 * directly, taking the message manager lock only if a parameter still has listeners.
 */
#include "controllable/lib/AbstractControllable.h"

#include <juce_events/juce_events.h>

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

AbstractControllable::~AbstractControllable()
{
    auto releaseAll = [this]
    {
        // Drops only the array's reference, so a parameter held elsewhere lives on; [a, b, c] goes
        // c, b, a.
        while (! parameters.isEmpty())
            parameters.removeLast();
    };

    bool anyListeners = false;
    for (auto* parameter : parameters)
        anyListeners = anyListeners || parameter->hasListeners();

    if (anyListeners)
    {
        const juce::MessageManagerLock mmLock;
        releaseAll();
    }
    else
    {
        releaseAll();
    }
}

// The comparison is case-sensitive; null means no match.
Parameter* AbstractControllable::findParameter (const juce::String& name)
{
    for (auto* parameter : getParameters())
        if (parameter->getName() == name)
            return parameter;
    return nullptr;
}

juce::String AbstractControllable::describe()
{
    auto& all = getParameters();
    juce::String text = "controllable defines " + juce::String (all.size()) + " parameters:\n";
    for (auto* parameter : all)
        text << parameter->getName() << "=" << parameter->getValue()->toString() << "\n";
    return text;
}
} // namespace tvnControllableLib
