#pragma once

#include "controllable/lib/BasicControllable.h"

#include <atomic>
#include <cstdint>

namespace tvnControllableAudio
{
class AudioEventQueue;

/** What the render loop of a chain needs from an event placed on its timeline.

    An event is a controllable, so it can own parameters that its chain exposes. See
    AbstractAudioEvent for the implementation that every event kind derives from.
*/
class AudioEvent : public tvnControllableLib::BasicControllable
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioEvent>;

    /** Every event kind names itself. */
    juce::String describe() override = 0;

    /** Whether the event fires when its time comes; inactive events are passed over. Like
        changesAudio, it may also be asked ahead of the event's time only to bring what it
        reads into the cache (AudioEventQueue::touchEventsAhead), so neither may change
        anything. Rendering thread. */
    virtual bool isActive() const = 0;
    virtual double getTime() const noexcept = 0;
    virtual int getPriority() const noexcept = 0;

    /** Marks the event fired in its queue and performs it; nothing when in no queue. */
    virtual void fire() = 0;

    /** The event's action. */
    virtual void perform() = 0;

    /** Whether performing the event now changes what the chain plays. An event that would
        change nothing audible (it only keeps books, or writes values its targets hold
        already) says so, and a chain that fades across events leaves its fade out: fading
        from the audio before the event into the same audio after it only costs a second
        rendering. Asked on the rendering thread just before the event fires (and, with
        the answer discarded, ahead of it). */
    virtual bool changesAudio() const { return true; }

    /** Whether performing the event now moves where the chain reads its material (to another
        place, direction or buffer) or stops it reading there, so that the audio after it does
        not run on from the audio before it: a loop end that goes back to the loop begin, a
        slice played reversed, a slice restarted, a slice whose audio ends before the next
        (silence follows), a one-shot's end. What lies past the event is not played there, so
        a chain that fades across the event fades out what it played last instead. Asked like
        changesAudio, just before the event fires. */
    virtual bool movesPlayPosition() const { return false; }

    /** Whether all the event does is write a value into its targets: it moves nothing,
        starts or stops nothing and keeps no state of its own, so that the value it writes
        may as well take effect a moment earlier (a loop's note-on writes such values before
        its first frame). False unless the kind says so. */
    virtual bool onlyWritesValue() const noexcept { return false; }
};

/** An event with a time on its queue's timeline and a fixed priority: at one time the higher
    priority fires first. Inactive events stay queued and are passed over.

    Lifecycle: reference counted; created by its owner, timed with setTime and added through a
    chain's addEvent (which puts it in the chain's queue).
    Threads: setTime and setActive from any thread. setTime re-sorts the queue under its lock;
    a thread rendering audio (inside an AudioThreadScope) never waits for that lock: when
    another thread holds it, the new time is left with the event and the queue applies it the
    next time it is locked (at the latest at the start of the next search). fire only on the
    thread that renders the chain.
*/
class AbstractAudioEvent : public AudioEvent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AbstractAudioEvent>;

    explicit AbstractAudioEvent (int priority);
    ~AbstractAudioEvent() override;

    bool isActive() const override { return active.load (std::memory_order_relaxed); }
    void setActive (bool shouldBeActive) noexcept { active.store (shouldBeActive, std::memory_order_relaxed); }

    // Final, so that the queue's ordering calls them directly.
    double getTime() const noexcept final { return time.load (std::memory_order_relaxed); }
    int getPriority() const noexcept final { return priority; }

    /** Moves the event; in a queue, the queue is re-sorted and searched from its start. On a
        thread rendering audio while another thread holds the queue's lock, getTime keeps the
        old time until the queue applies the new one (see the class comment). */
    void setTime (double newTime);

    void fire() override;

    /** The queue the event was added to (a back pointer), or null. */
    AudioEventQueue* getQueue() const noexcept { return queue.load (std::memory_order_acquire); }

private:
    friend class AudioEventQueue;

    /** Takes the time a setTime left waiting, if any; whether there was one. Under the lock of
        the queue. */
    bool applyPendingTime() noexcept
    {
        if (! retimePending.exchange (false, std::memory_order_acquire))
            return false;
        time.store (pendingTime.load (std::memory_order_relaxed), std::memory_order_relaxed);
        return true;
    }

    const int priority;
    std::atomic<AudioEventQueue*> queue { nullptr };
    std::atomic<double> time { 0.0 };
    std::atomic<bool> active { true };
    // Where and in which round of its queue's fired set the event last fired: the set is kept
    // in the events themselves (see AudioEventQueue). Rendering thread only. After the fields
    // every search reads, so that those stay where they were.
    const AudioEventQueue* firedIn = nullptr;
    std::uint64_t firedRound = 0;
    // A time set while the queue was locked elsewhere, waiting for the queue to apply it.
    std::atomic<double> pendingTime { 0.0 };
    std::atomic<bool> retimePending { false };

    JUCE_DECLARE_NON_COPYABLE (AbstractAudioEvent)
};
} // namespace tvnControllableAudio
