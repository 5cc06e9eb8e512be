#pragma once

#include "controllable/api/ParameterDef.h"
#include "controllable/lib/ChangeListenerList.h"

#include <atomic>

namespace tvnControllableLib
{
/** The part of a parameter that every kind of parameter shares: name and texts, transient
    flag, the two listener lists with the change routing between threads, the change-listener
    strategy and the automation handle. Values, type, converter and modifier come from the
    subclass.

    A change is reported by notifyListeners: direct listeners at once on the calling thread;
    message-thread listeners by a posted message when called on the message thread, and
    otherwise through the type's FIFO, which the type's update timer drains on the message
    thread. While a message for the message-thread listeners is queued, further changes post
    nothing. It also makes forwarding parameters that mirror it and its automation handle
    with the host parameter (see AbstractParameterLinks.cpp).

    Lifecycle: reference counted. Listeners are not counted and must remove themselves.
    Threads: listeners may be added, removed and notified from any thread; the strategy,
    texts and the automation handle are set on the thread that edits.
*/
class AbstractParameter : public tvnControllableAPI::ParameterDef
{
public:
    using ParameterChangeListener = tvnControllableAPI::ParameterChangeListener;
    using ChangeListenerStrategy = tvnControllableAPI::ChangeListenerStrategy;

    explicit AbstractParameter (const juce::String& name);
    ~AbstractParameter() override;

    const juce::String& getName() const override;
    const juce::String& getLabel() const override;
    const juce::String& getDescription() const override;
    bool isTransient() const override;

    void setLabel (const juce::String& label) override;
    void setDescription (const juce::String& description) override;
    void setTransient (bool transient) override;

    /** Every call counts, also for a listener that is already registered. */
    void addListener (ParameterChangeListener* listener, bool direct) override;
    void removeListener (ParameterChangeListener* listener, bool direct) override;
    void notifyListeners (bool skipDirect) override;
    bool hasListeners() const override;

    /** The number of addListener calls minus the removeListener calls. */
    int getListenerCount() const noexcept;

    Parameter* createForwardingParameter (const juce::String& name, tvnControllableAPI::ParameterType* type) override;

    ChangeListenerStrategy* getChangeListenerStrategy() const override;
    void setChangeListenerStrategy (ChangeListenerStrategy* strategy) override;

    tvnControllableAPI::AutomationHandle* createAutomationHandle (juce::AudioProcessor* processor,
                                                                  const juce::String& hostId,
                                                                  tvnControllableAPI::AutomationNormalizer* normaliser) override;
    void releaseAutomationHandle() override;
    tvnControllableAPI::AutomationHandle* getAutomationHandle() const override;

protected:
    void setAutomationHandle (tvnControllableAPI::AutomationHandle* handle);

private:
    const juce::String name;
    juce::String label;
    juce::String description;
    bool transient = false;
    ParameterChangeListenerList messageThreadListeners;
    ParameterChangeListenerList directListeners;
    std::atomic<int> listenerCount { 0 };
    // Read off the message thread: a change nobody hears there is not queued for it.
    std::atomic<int> messageThreadListenerCount { 0 };
    ChangeListenerStrategy::Ptr strategy;
    tvnControllableAPI::AutomationHandle::Ptr automationHandle;
};
} // namespace tvnControllableLib
