#include "controllable/lib/MessageThreadCheck.h"

#include "controllable/lib/AudioThreadScope.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace tvnControllableLib
{
namespace
{
struct ThreadRole
{
    int depth = 0;
    bool knownNotMessageThread = false;
};

thread_local ThreadRole threadRole;

/** The last thread that JUCE confirmed as the message thread. JUCE's own answer takes a plain
    mutex that the message thread takes all the time; a real-time thread waiting on it waits
    for as long as the message thread is kept off the processor, tens of milliseconds on a
    busy machine. Rendering threads compare with this instead. */
std::atomic<juce::Thread::ThreadID> confirmedMessageThread { nullptr };

/** Asks JUCE, and remembers the thread when the answer is yes. Never on a rendering thread. */
bool askJuce() noexcept
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return false;
    confirmedMessageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    return true;
}

} // namespace

bool isConfirmedMessageThread() noexcept
{
    // A message thread that never asked outside a render reads as another thread, so its
    // changes reach message-thread listeners through the change FIFO instead of a posted message.
    return juce::Thread::getCurrentThreadId()
           == confirmedMessageThread.load (std::memory_order_relaxed);
}

bool isMessageThread() noexcept
{
    auto& role = threadRole;
    if (role.depth > 0)
        return ! role.knownNotMessageThread;
    if (AudioThreadScope::isRenderingAudio())
        return isConfirmedMessageThread();
    return askJuce();
}

ScopedMessageThreadCheck::ScopedMessageThreadCheck() noexcept
{
    auto& role = threadRole;
    if (role.depth++ == 0)
        role.knownNotMessageThread = AudioThreadScope::isRenderingAudio() ? ! isConfirmedMessageThread()
                                                                          : ! askJuce();
}

ScopedMessageThreadCheck::~ScopedMessageThreadCheck()
{
    auto& role = threadRole;
    if (--role.depth == 0)
        role.knownNotMessageThread = false;
}
} // namespace tvnControllableLib
