#include "controllable/lib/AbstractParameter.h"

#include "controllable/lib/InformOnChangeStrategy.h"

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
}

void AbstractParameter::removeListener (ParameterChangeListener* listener, bool direct)
{
    (direct ? directListeners : messageThreadListeners).remove (listener);
    --listenerCount;
}

void AbstractParameter::notifyListeners (bool skipDirect)
{
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (! onMessageThread && listenerCount.load() == 0)
        return;

    if (! skipDirect)
        directListeners.callListeners (this);

    if (! onMessageThread)
    {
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

void AbstractParameter::setChangeListenerStrategy (ChangeListenerStrategy* newStrategy)
{
    if (strategy.get() != newStrategy)
        strategy = newStrategy;
}

void AbstractParameter::releaseAutomationHandle()
{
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
