#include "audiokit/core/AudioEvent.h"

#include "audiokit/core/AudioEventQueue.h"
#include "controllable/lib/AudioThreadScope.h"

namespace tvnControllableAudio
{
AbstractAudioEvent::AbstractAudioEvent (int priorityToUse) : priority (priorityToUse)
{
}

AbstractAudioEvent::~AbstractAudioEvent() = default;

void AbstractAudioEvent::setTime (double newTime)
{
    auto* q = getQueue();
    if (q == nullptr)
    {
        time.store (newTime, std::memory_order_relaxed);
        return;
    }
    if (tvnControllableLib::AudioThreadScope::isRenderingAudio())
    {
        // Host automation re-times events on the audio thread, which must not wait while a
        // state load edits the queue: the new time is left for the queue to apply.
        const juce::ScopedTryLock tl (q->lock);
        if (! tl.isLocked())
        {
            q->deferRetime (*this, newTime);
            return;
        }
        q->retimeLocked (*this, newTime);
        return;
    }
    const juce::ScopedLock sl (q->lock);
    q->retimeLocked (*this, newTime);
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
