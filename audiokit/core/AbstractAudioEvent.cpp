#include "audiokit/core/AudioEvent.h"

#include "audiokit/core/AudioEventQueue.h"

namespace tvnControllableAudio
{
AbstractAudioEvent::AbstractAudioEvent (int priorityToUse) : priority (priorityToUse)
{
}

AbstractAudioEvent::~AbstractAudioEvent() = default;

void AbstractAudioEvent::setTime (double newTime)
{
    if (auto* q = getQueue())
    {
        // Stored under the lock so that a search never sees the new time in the old order.
        const juce::ScopedLock sl (q->getLock());
        time.store (newTime, std::memory_order_relaxed);
        q->eventsRetimed();
        return;
    }
    time.store (newTime, std::memory_order_relaxed);
}

void AbstractAudioEvent::fire()
{
    auto* q = getQueue();
    if (q == nullptr)
        return;
    q->markFired (this);
    perform();
}
} // namespace tvnControllableAudio
