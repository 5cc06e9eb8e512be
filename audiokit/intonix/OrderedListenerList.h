#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace tvnControllableAudio
{
/** A listener list that calls its listeners in the order they were registered.

    The framework's list walks from the last listener to the first; views that share one model
    rely on hearing of a change in the order in which they subscribed. Like the framework's
    list, a pass survives listeners being added or removed from inside a callback: a listener
    removed during a pass is not called later in that pass, and one added during a pass is first
    called by the next one. Passes may nest (a callback that causes another notification).

    Lifecycle: the list must outlive every pass running over it.
    Threads: no lock of its own; add, remove and call on one thread at a time (the owner's).
*/
template <typename ListenerClass> class OrderedListenerList
{
public:
    OrderedListenerList () = default;

    /** Adds a listener at the end; a null listener or one already registered is ignored. */
    void add (ListenerClass* listener)
    {
        if (listener != nullptr && !listeners.contains (listener))
            listeners.add (listener);
    }

    void remove (ListenerClass* listener)
    {
        const int index = listeners.indexOf (listener);
        if (index < 0)
            return;
        listeners.remove (index);
        // Running passes keep their place: a removed entry before the cursor shifts it back,
        // and one before the pass's end shortens the pass.
        for (auto* pass : activePasses)
        {
            if (index < pass->next)
                --pass->next;
            if (index < pass->end)
                --pass->end;
        }
    }

    void clear ()
    {
        listeners.clear ();
        for (auto* pass : activePasses)
            pass->next = pass->end = 0;
    }

    int size () const noexcept { return listeners.size (); }

    /** Calls callback (listener&) on every listener registered when the pass began and still
        registered when its turn comes, first registered first. */
    template <typename Callback> void call (Callback&& callback)
    {
        Pass pass{0, listeners.size ()};
        activePasses.push_back (&pass);
        const ScopedPass scope{activePasses, &pass};
        while (pass.next < pass.end)
            callback (*listeners.getUnchecked (pass.next++));
    }

private:
    struct Pass
    {
        int next;
        int end;
    };

    /** Takes a pass off the active list also when a callback throws. */
    struct ScopedPass
    {
        std::vector<Pass*>& passes;
        Pass* pass;
        ~ScopedPass () { passes.erase (std::find (passes.begin (), passes.end (), pass)); }
    };

    juce::Array<ListenerClass*> listeners;
    std::vector<Pass*> activePasses;

    JUCE_DECLARE_NON_COPYABLE (OrderedListenerList)
};
} // namespace tvnControllableAudio
