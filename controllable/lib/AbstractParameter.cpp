/*
 * Holds the state shared by parameters of different types and sends change reports on to
 * listeners. A value reports through the change strategy, and notifyListeners then picks the route
 * by calling thread: direct listeners run at once, the others hear through a posted message or the
 * type's queue. Two atomic counters follow the registrations, so a thread other than the message
 * thread can skip needless work.
 */
#include "controllable/lib/AbstractParameter.h"

#include "controllable/lib/InformOnChangeStrategy.h"
#include "controllable/lib/MessageThreadCheck.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

AbstractParameter::AbstractParameter (const juce::String& nameToUse)
    : name (nameToUse),
      messageThreadListeners (*this),
      directListeners (*this),
      strategy (new InformOnChangeStrategy (this))
{
}

AbstractParameter::~AbstractParameter()
{
    // Both are dropped here while the name, listener lists and counters still exist, since members
    // are destroyed only after this body.
    automationHandle = nullptr;
    strategy = nullptr;
}

const juce::String& AbstractParameter::getName() const
{
    return name;
}

const juce::String& AbstractParameter::getLabel() const
{
    return label;
}

const juce::String& AbstractParameter::getDescription() const
{
    return description;
}

bool AbstractParameter::isTransient() const
{
    return transient;
}

void AbstractParameter::setLabel (const juce::String& newLabel)
{
    label = newLabel;
}

void AbstractParameter::setDescription (const juce::String& newDescription)
{
    description = newDescription;
}

void AbstractParameter::setTransient (bool shouldBeTransient)
{
    transient = shouldBeTransient;
}

void AbstractParameter::addListener (ParameterChangeListener* listener, bool direct)
{
    (direct ? directListeners : messageThreadListeners).add (listener);
    ++listenerCount;
    if (! direct)
        ++messageThreadListenerCount;
}

// Must be paired with addListener using the same direct flag: the counters fall whether or not the
// listener was in the list. A listener added twice counts 2 and needs two removals to reach 0.
void AbstractParameter::removeListener (ParameterChangeListener* listener, bool direct)
{
    (direct ? directListeners : messageThreadListeners).remove (listener);
    --listenerCount;
    if (! direct)
        --messageThreadListenerCount;
}

void AbstractParameter::notifyListeners (bool skipDirect)
{
    const bool onMessageThread = isMessageThread();
    if (! onMessageThread && listenerCount.load() == 0)
        return;

    if (! skipDirect && directListeners.mayHaveListeners())
        directListeners.callListeners (this);

    if (! onMessageThread)
    {
        // Only message-thread listeners hear what the queue delivers; without any, the entry
        // would cost the writer lock here and a pop on the message thread for nothing.
        if (messageThreadListenerCount.load() > 0)
            getType()->pushChangedParameter (this);
        return;
    }
    messageThreadListeners.postChangeMessage (this);
}

bool AbstractParameter::hasListeners() const
{
    return ! directListeners.isEmpty() || ! messageThreadListeners.isEmpty();
}

int AbstractParameter::getListenerCount() const noexcept
{
    return listenerCount.load();
}

ChangeListenerStrategy* AbstractParameter::getChangeListenerStrategy() const
{
    return strategy.get();
}

// Null is accepted and silences the values, because their reportChange skips a missing strategy.
void AbstractParameter::setChangeListenerStrategy (ChangeListenerStrategy* newStrategy)
{
    if (strategy.get() != newStrategy)
        strategy = newStrategy;
}

void AbstractParameter::releaseAutomationHandle()
{
    // Gives up this parameter's reference only; a host parameter made for the handle holds its
    // own.
    automationHandle = nullptr;
}

AutomationHandle* AbstractParameter::getAutomationHandle() const
{
    return automationHandle.get();
}

void AbstractParameter::setAutomationHandle (AutomationHandle* handle)
{
    automationHandle = handle;
}
} // namespace tvnControllableLib
