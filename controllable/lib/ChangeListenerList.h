#pragma once

#include "controllable/api/Parameter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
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
    listeners. callListeners walks it from the highest address to the lowest without taking any
    lock, so that the audio thread, which calls the direct listeners of the parameters it
    changes, never waits for a thread that is adding or removing a listener (a message thread
    preempted on a busy machine while holding a lock would hold the audio thread with it).

    The set is an immutable sorted array that add and remove replace, under a mutex of their
    own; a walk reads whichever array is current at each step. After each call the walk goes on
    below the called listener's address, so nobody is called twice and listeners added below it
    during the walk are reached. Remove waits until no other thread is still inside a call of
    the removed listener, so that whoever removes a listener may destroy it as soon as remove
    returns; a thread that is itself inside a call from this set does not wait (two threads
    each removing, from inside a call, the listener the other one is calling would otherwise
    wait for each other forever).

    A walk announces, in a slot of a process-wide table it claims for its length, the array it
    is reading and the listener it is about to call, and checks that the array is still current
    afterwards: a remover that replaced the array either sees the announcement (and waits) or
    the walk sees the new array (and looks again). A replaced array is freed by a later add or
    remove once no walk reads it.

    As a juce::MessageListener the list receives the ParameterChangeMessage posted for it and
    then calls its listeners; while such a message is queued no further one is posted
    (coalescing). The message and the list's weak-reference holder are made when the first
    listener is added, so that posting allocates nothing of its own.

    Lifecycle: owned by its parameter and destroyed with it.
    Threads: callListeners from any thread, without locking or allocating; add, remove and
    postChangeMessage from any thread but the audio thread (they allocate and take the
    writers' mutex); messages are handled on the message thread. A listener must not wait,
    inside its call, for a thread that is removing it.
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
    bool isEmpty() const noexcept { return ! mayHaveListeners(); }

    /** False once the set is empty: lets a writer on the audio thread pass over a list nobody
        listens to. A listener added meanwhile hears the next change, as if it had been added
        just after this one. */
    bool mayHaveListeners() const noexcept { return count.load (std::memory_order_acquire) > 0; }

    /** Calls every listener with a counted reference to the parameter, on this thread. */
    void callListeners (Parameter* parameter);

    /** Posts a ParameterChangeMessage for this list unless one is pending or the set is
        empty. Called on the thread that changed the parameter. */
    void postChangeMessage (Parameter* parameter);

    void handleMessage (const juce::Message& message) override;

    /** The mutex that add, remove and postChangeMessage hold; callListeners never takes it.
        Exposed so that a test can hold it as a busy writer would. */
    const juce::CriticalSection& getWritersLock() const noexcept { return lock; }

private:
    using Listeners = std::vector<ParameterChangeListener*>; // sorted by address

    /** Replaces the current array, with the writers' mutex held, and frees the replaced arrays
        that no walk reads any more. */
    void publish (std::unique_ptr<Listeners> replacement);

    /** Whether a walk of another thread is calling the listener. */
    bool isCalledElsewhere (ParameterChangeListener* listener, juce::Thread::ThreadID self) const;

    /** Whether the thread is inside a call from this set. */
    bool isWalking (juce::Thread::ThreadID thread) const;

    std::atomic<const Listeners*> current { nullptr }; // null while nobody was ever added
    std::vector<const Listeners*> replaced;             // waiting for their last reader
    std::atomic<int> count { 0 };                       // the current array's size
    juce::CriticalSection lock;                         // the writers'
    std::atomic<bool> pendingMessage { false };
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
