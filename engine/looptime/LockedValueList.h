#pragma once

#include "controllable/lib/ParameterValueListImpl.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** A parameter's value list whose edits (adding, removing, clearing, replacing the items)
    hold a lock that its readers on other threads hold while they read it: the slice values of
    a slice sequencer, which the audio thread and the preparation thread read under the
    sequencer's lock (try-locked there) while a restored state or a grid change on the message
    thread rewrites them. Item values written in place are atomic and take no lock.

    It is not a lock-free list: an edit waits for a reader of another thread that holds the
    lock (never the audio thread's reads, which only try it).

    Lifecycle: installed by the lock's owner in the parameter's place of its value list
    (reference counted, owned by the parameter); the owner detaches it before the lock goes,
    after which edits take no lock.
    Threads: edits on any thread but the audio thread; detach on the owner's thread.
*/
class LockedValueList : public tvnControllableLib::ParameterValueListImpl
{
public:
    LockedValueList (Parameter* owner, int role, const juce::CriticalSection& lock);

    /** Edits take no lock from now on (the lock is about to go). */
    void detach () noexcept { lock.store (nullptr); }

    int setItem (int index, ParameterValue& value) override;
    ParameterValue* addNew () override;
    ParameterValue* add (ParameterValue& value) override;
    int addDouble (double value) override;
    int addString (const juce::String& value) override;
    int addInt (int value) override;
    int addBool (bool value) override;
    int remove (int index) override;
    int removeValue (ParameterValue* value) override;
    void clear () override;
    int assignFrom (tvnControllableAPI::ParameterValueList& other) override;

    /** Puts a LockedValueList with the given lock in the place of the parameter's value list,
        with copies of its items; returns it. */
    static LockedValueList* install (Parameter& parameter, const juce::CriticalSection& lock);

private:
    /** Holds the lock, while the list is attached to one. */
    class Hold
    {
    public:
        explicit Hold (const LockedValueList& list) : held (list.lock.load ())
        {
            if (held != nullptr)
                held->enter ();
        }
        ~Hold ()
        {
            if (held != nullptr)
                held->exit ();
        }

    private:
        const juce::CriticalSection* const held;
        JUCE_DECLARE_NON_COPYABLE (Hold)
    };

    std::atomic<const juce::CriticalSection*> lock;

    JUCE_DECLARE_NON_COPYABLE (LockedValueList)
};
