/*
 * Relays reports from the source to the destination's own listeners, from construction until
 * destruction.
 */
#include "controllable/lib/ForwardingChangeListener.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

ForwardingChangeListener::ForwardingChangeListener (Parameter* sourceToWatch, Parameter* destinationToUse,
                                                    bool shouldRefreshChoiceIndexes)
    : source (sourceToWatch), destination (destinationToUse), refreshChoiceIndexes (shouldRefreshChoiceIndexes)
{
    source->addListener (this, false);
}

ForwardingChangeListener::~ForwardingChangeListener()
{
    // The source member still holds its reference here, so the parameter is alive to be
    // unregistered from.
    source->removeListener (this, false);
}

void ForwardingChangeListener::parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>&)
{
    if (refreshChoiceIndexes)
    {
        // Indexes are recomputed before notifyListeners below, so listeners told of the change do
        // not read an index from the old choices.
        if (auto* value = destination->getValue())
            value->updateChoiceIndex();
        if (auto* list = destination->getValueList())
            for (auto* item : list->getItems())
                item->updateChoiceIndex();
    }
    destination->notifyListeners (false);
}

void ForwardingChangeListener::disconnect()
{
}
} // namespace tvnControllableLib
