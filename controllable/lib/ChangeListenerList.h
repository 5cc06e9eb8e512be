#pragma once

#include "controllable/api/Parameter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

namespace tvnControllableLib
{
/** The message posted to a parameter's message-thread listener list; the recipient is held
    by the framework's weak reference, so the message is dropped when the list is gone. A list
    makes its message once and posts the same one again after each delivery. */
class ParameterChangeMessage : public juce::Message
{
public:
    explicit ParameterChangeMessage (tvnControllableAPI::Parameter* parameterToReport)
        : parameter (parameterToReport)
    {
    }

    tvnControllableAPI::Parameter* parameter;
};

/** One of a parameter's two listener sets (direct or message-thread).

    The set is ordered by listener address and holds no duplicates; it does not own the
    listeners. callListeners walks it from the highest address to the lowest, releasing the
    mutex around each call so that listeners may add or remove listeners; after each call the
    walk goes on below the called listener's address, so nobody is called twice and listeners
    added below it during the walk are reached. Because the calls run without the mutex,
    remove waits until no other thread is still inside a call of the removed listener, so that
    whoever removes a listener may destroy it as soon as remove returns. A thread that is itself
    inside a call from this set does not wait: two threads each removing, from inside a call,
    the listener the other one is calling would otherwise wait for each other forever. As a
    juce::MessageListener the list receives the ParameterChangeMessage posted for it and then
    calls its listeners; while such a message is queued no further one is posted (coalescing).
    The message and the list's weak-reference holder are made when the first listener is
    added, so that posting allocates nothing of its own (an audio-thread write may post).
    The set's storage grows outside the mutex and never shrinks, so that nobody allocates or
    frees memory while holding the mutex that the audio thread takes to call listeners.

    Lifecycle: owned by its parameter and destroyed with it.
    Threads: add, remove and callListeners from any thread (guarded by a recursive,
    priority-inheriting mutex); messages are handled on the message thread. A listener must not
    wait, inside its call, for a thread that is removing it.
*/
class ChangeListenerList : public juce::MessageListener
{
public:
    using Parameter = tvnControllableAPI::Parameter;
    using ParameterChangeListener = tvnControllableAPI::ParameterChangeListener;

    explicit ChangeListenerList (Parameter& owner);
    ~ChangeListenerList() override;

    /** Inserts a listener unless it is null or already present. */
    void add (ParameterChangeListener* listener);

    /** Takes the listener out of the set and, unless called from inside a call of this set,
        returns only once no other thread is calling it any more. */
    void remove (ParameterChangeListener* listener);
    bool isEmpty() const;

    /** False once the set is empty, without taking the mutex: lets a writer on the audio
        thread pass over a list nobody listens to. A listener added meanwhile hears the
        next change, as if it had been added just after this one. */
    bool mayHaveListeners() const noexcept { return count.load (std::memory_order_acquire) > 0; }

    /** Calls every listener with a counted reference to the parameter, on this thread. */
    void callListeners (Parameter* parameter);

    /** Posts a ParameterChangeMessage for this list unless one is pending or the set is
        empty. Called on the thread that changed the parameter. */
    void postChangeMessage (Parameter* parameter);

    void handleMessage (const juce::Message& message) override;

private:
    /** One callListeners walk under way: which thread runs it and which listener it is calling
        with the mutex released. It lives on the walking thread's stack and links itself into
        the list's chain for its lifetime, so following walks allocates nothing. Made and
        destroyed with the mutex held. */
    struct Walk
    {
        explicit Walk (Walk*& chainToJoin);
        ~Walk();

        Walk*& chain;
        const juce::Thread::ThreadID thread;
        ParameterChangeListener* calling = nullptr;
        Walk* next;

        JUCE_DECLARE_NON_COPYABLE (Walk)
    };

    /** The number of listeners in the set with a lower address than the given one. */
    int countBelow (ParameterChangeListener* listener) const;

    /** Whether a walk of another thread is calling the listener; with the mutex held. */
    bool isCalledElsewhere (ParameterChangeListener* listener, juce::Thread::ThreadID self) const;

    /** Whether the thread is inside a call from this set; with the mutex held. */
    bool isWalking (juce::Thread::ThreadID thread) const;

    std::vector<ParameterChangeListener*> listeners; // sorted by address; storage never shrinks
    Walk* walks = nullptr; // the walks under way, newest first
    std::atomic<int> count { 0 }; // listeners.size(), written under the mutex
    juce::CriticalSection lock; // recursive and priority-inheriting on POSIX
    bool pendingMessage = false;
    Parameter& owner;
    juce::ReferenceCountedObjectPtr<ParameterChangeMessage> message;

    JUCE_DECLARE_NON_COPYABLE (ChangeListenerList)
};

/** The class of both listener lists of a parameter. */
class ParameterChangeListenerList : public ChangeListenerList
{
public:
    using ChangeListenerList::ChangeListenerList;
};
} // namespace tvnControllableLib
