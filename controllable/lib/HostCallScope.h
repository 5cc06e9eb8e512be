#pragma once

#include "controllable/lib/AudioThreadScope.h"

#include <optional>

namespace tvnControllableLib
{
/** Marks a call that a host makes into the plug-in (a host parameter's new value, a query of
    the state) for as long as the scope lives. Unless the calling thread is the one confirmed as
    the message thread, the call counts as rendering audio (an AudioThreadScope).

    A host applies its automation on its audio thread before it asks for the block, outside
    the block's own scope, and often in the very first call that thread makes; nothing reached
    from there may ask JUCE which thread it is on (JUCE answers under a plain mutex that the
    message thread takes all the time), post a message, take the preparation queue's lock or
    write to a stream. With the scope open, all of it takes the ways kept for threads that
    render audio, which take no lock. A host's other threads (a user-interface thread that is
    not the plug-in's message thread, a worker saving the state) lose nothing by it: those ways
    serve any thread but the message thread. The message thread itself, once confirmed (every
    update tick of the parameter types confirms it), keeps its own ways: its changes still
    reach message-thread listeners by a posted message.

    Lifecycle: a stack object on the calling thread; scopes nest.
    Threads: affects the calling thread only; costs a thread-id comparison with an atomic and a
    thread-local counter, no lock.
*/
class HostCallScope
{
public:
    HostCallScope() noexcept;

    HostCallScope (const HostCallScope&) = delete;
    HostCallScope& operator= (const HostCallScope&) = delete;

private:
    std::optional<AudioThreadScope> audio;
};
} // namespace tvnControllableLib
