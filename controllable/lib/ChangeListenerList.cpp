#include "controllable/lib/ChangeListenerList.h"

#include "controllable/lib/ReserveOutsideLock.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

ChangeListenerList::ChangeListenerList (Parameter& ownerToUse) : owner (ownerToUse)
{
}

ChangeListenerList::~ChangeListenerList() = default;

void ChangeListenerList::add (ParameterChangeListener* listener)
{
    if (listener == nullptr)
        return;
    // The audio thread takes the lock to call direct listeners: a larger set is made outside it.
    for (;;)
    {
        size_t needed = 0;
        {
            const juce::ScopedLock sl (lock);
            const auto place = std::lower_bound (listeners.begin(), listeners.end(), listener,
                                                 std::less<ParameterChangeListener*>());
            if (place != listeners.end() && *place == listener)
                return;
            needed = listeners.size() + 1;
            if (listeners.capacity() >= needed)
            {
                listeners.insert (place, listener);
                count.store ((int) listeners.size(), std::memory_order_release);
                if (message == nullptr)
                {
                    // Once per list, on its first listener (made with the parameter, before it
                    // is rendered).
                    message = new ParameterChangeMessage (&owner);
                    // Makes the shared holder behind the message's weak reference to this list now.
                    const juce::WeakReference<juce::MessageListener> self (this);
                }
                return;
            }
        }
        reserveOutsideLock (listeners, lock, std::max<size_t> (4, 2 * needed));
    }
}

void ChangeListenerList::remove (ParameterChangeListener* listener)
{
    const juce::ScopedLock sl (lock);
    // Erasing keeps the storage: nothing is freed under the lock.
    const auto place = std::lower_bound (listeners.begin(), listeners.end(), listener,
                                         std::less<ParameterChangeListener*>());
    if (place != listeners.end() && *place == listener)
        listeners.erase (place);
    count.store ((int) listeners.size(), std::memory_order_release);

    // A walk on another thread may have taken the listener before it left the set and be
    // calling it now; the caller may destroy the listener once this returns. The wait lasts
    // one listener call; yielding spares the calling threads (the audio thread among them) a
    // signal to send after every call.
    const auto self = juce::Thread::getCurrentThreadId();
    if (isWalking (self))
        return;
    while (isCalledElsewhere (listener, self))
    {
        const juce::ScopedUnlock ul (lock);
        std::this_thread::yield();
    }
}

bool ChangeListenerList::isEmpty() const
{
    const juce::ScopedLock sl (lock);
    return listeners.empty();
}

void ChangeListenerList::callListeners (Parameter* parameter)
{
    // Declared before the lock so that, should this reference be the last one, the parameter
    // (and this list with it) goes away only after the lock has been released.
    Parameter::Ptr counted;

    const juce::ScopedLock sl (lock);
    pendingMessage = false;

    // Declared after the lock: unlinked with the mutex held again even when a listener throws
    // (the unlock scope below re-locks first).
    Walk walk (walks);

    for (int i = (int) listeners.size() - 1; i >= 0;)
    {
        auto* listener = listeners[(size_t) i];
        walk.calling = listener;
        {
            const juce::ScopedUnlock ul (lock);
            if (counted == nullptr)
                counted = parameter;
            listener->parameterChanged (counted);
        }
        walk.calling = nullptr;
        // Go on below the listener just called, found again by its address: the set may have
        // grown or shrunk during the call, and stepping by index alone could call a listener
        // twice (one added below it shifts it up) or skip one.
        i = countBelow (listener) - 1;
    }
}

int ChangeListenerList::countBelow (ParameterChangeListener* listener) const
{
    int low = 0;
    int high = (int) listeners.size();
    while (low < high)
    {
        const int middle = (low + high) / 2;
        if (std::less<ParameterChangeListener*>() (listeners[(size_t) middle], listener))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

ChangeListenerList::Walk::Walk (Walk*& chainToJoin)
    : chain (chainToJoin), thread (juce::Thread::getCurrentThreadId()), next (chainToJoin)
{
    chain = this;
}

ChangeListenerList::Walk::~Walk()
{
    // Walks of different threads end in any order.
    for (auto** link = &chain; *link != nullptr; link = &(*link)->next)
    {
        if (*link == this)
        {
            *link = next;
            return;
        }
    }
}

bool ChangeListenerList::isCalledElsewhere (ParameterChangeListener* listener,
                                            juce::Thread::ThreadID self) const
{
    for (auto* walk = walks; walk != nullptr; walk = walk->next)
        if (walk->calling == listener && walk->thread != self)
            return true;
    return false;
}

bool ChangeListenerList::isWalking (juce::Thread::ThreadID thread) const
{
    for (auto* walk = walks; walk != nullptr; walk = walk->next)
        if (walk->thread == thread)
            return true;
    return false;
}

void ChangeListenerList::postChangeMessage (Parameter* parameter)
{
    const juce::ScopedLock sl (lock);
    if (pendingMessage || listeners.empty())
        return;
    if (message == nullptr)
        message = new ParameterChangeMessage (parameter);
    message->parameter = parameter;
    postMessage (message.get());
    pendingMessage = true;
}

void ChangeListenerList::handleMessage (const juce::Message& message)
{
    if (auto* change = dynamic_cast<const ParameterChangeMessage*> (&message))
        callListeners (change->parameter);
}
} // namespace tvnControllableLib
