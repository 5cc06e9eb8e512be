#pragma once

#include "audiokit/core/AudioEvent.h"
#include "audiokit/core/AudioEventTimeline.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace tvnControllableAudio
{
/** The events of one chain, kept sorted on their timeline: by time, and at equal times the
    higher priority first (equal time and priority: any order). The queue remembers where the
    last search stopped (the cursor) and which events already fired at the current position
    (the fired set), so that several events at one time fire one after the other, none twice
    (an event reported behind the position counts as at it).

    Lifecycle: reference counted; created by a chain with a timeline (a new SampleEventTimeline
    when none is given), whose queue back pointer it sets.
    The fired set lives in the events: each one records the queue and the round of the set
    in which it fired, and clearing the set starts a new round. Marking an event fired so
    writes one event and needs neither room (nothing to allocate) nor the lock.

    Threads: addEvent, removeEvent and event re-timing take the lock (recursive, so an event's
    perform may call them); a jump back only flags the next search to start at the first event
    and takes no lock. findNextDueEvent runs under the lock on the rendering thread; the fired
    marks, the round and its stamp are written by that thread only.

    A thread rendering audio (inside an AudioThreadScope) never waits for the lock. When another
    thread holds it (a state load rebuilding a loop's slices, say): a re-timing is left with the
    event and applied at the queue's next lock; a search is passed over, so the chain renders
    the rest of its block as if nothing were due, and the queue remembers where that stretch
    began. The next search that gets the lock first fires, in queue order, every active event
    that fell due in the stretch and has not fired since it began, each at distance 0: an
    event hidden so fires late (by at most the rest of its block while the lock is only held
    briefly) but is never lost and never fires twice. Other threads (a loop rendered
    offline, a preparation) simply wait for the lock.
*/
class AudioEventQueue : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioEventQueue>;

    explicit AudioEventQueue (AudioEventTimeline* timeline = nullptr);
    ~AudioEventQueue() override;

    /** Queues the event (one counted reference). The storage grows outside the lock, which
        the rendering thread takes to search; a caller already holding the lock calls
        reserve first, or the storage grows under it. */
    void addEvent (AbstractAudioEvent* event);

    /** Makes room for at least numEvents events, allocating outside the lock; the storage
        never shrinks. */
    void reserve (int numEvents);

    /** Removes the event if it is queued and clears its queue back pointer. The queue's
        reference goes after the lock, so that an event it held last is not freed under it. */
    void removeEvent (AbstractAudioEvent* event);

    /** Takes the old events out of the queue and puts the new ones in, in one pass and one
        sort: one short hold of the lock where removing and adding them one by one sorts the
        queue once per event. The caller holds a reference to every old event, so none is
        freed here, and calls reserve for the new ones first. The old events lose their queue
        back pointer; those not in this queue are left alone. */
    void replaceEvents (const juce::ReferenceCountedArray<AbstractAudioEvent>& oldEvents,
                        const juce::ReferenceCountedArray<AbstractAudioEvent>& newEvents);

    AudioEventTimeline* getTimeline() const noexcept { return timeline.get(); }

    /** Moves the queue onto another timeline (null: a new SampleEventTimeline), keeping its
        events; the previous timeline loses its back pointer. Call before rendering. */
    void setTimeline (AudioEventTimeline* newTimeline);
    const juce::CriticalSection& getLock() const noexcept { return lock; }
    int getNumEvents() const;

    /** The next due event and its distance in samples, or null. The event is returned as a
        counted reference taken under the lock, so that a removeEvent on another thread
        cannot delete it while the caller renders up to it and fires it.

        With a horizon, only an event less than horizon samples ahead counts: the search
        stops at the first event ahead that lies at or beyond it (the events after it lie
        further ahead still, since a timeline's distances grow with the event time), without
        asking it or any later event whether it is active. The cursor then rests on that
        event, so that the next search starts there. A chain passes the frames left in its
        block, which keeps the search short however many events lie further ahead. */
    AbstractAudioEvent::Ptr findNextDueEvent (int& distance,
                                              int horizon = std::numeric_limits<int>::max());

    /** How many searches a thread rendering audio passed over because another thread held the
        lock (see the class comment). Any thread. */
    std::int64_t getSearchesPassedOver() const noexcept
    {
        return searchesPassedOver.load (std::memory_order_relaxed);
    }

    /** Asks the cache for the queued events a search from the start looks at first (the
        leading ones and the last); never waits (a queue being edited is passed over). Only a
        hint: changes nothing. */
    void prefetchEvents() const noexcept;

    /** Asks each queued event that lies at least from and less than to samples ahead whether
        it is active and whether it changes the audio, and forgets the answers. What those
        checks read (and firing reads again) is then in the cache when the events fall due:
        events that come due together, such as every slice event of a loop at a slice
        boundary, otherwise have their memory fetched one piece after the other in the block
        that reaches them. Looks at no more than maxTouchedEvents events; never waits (a
        queue being edited is passed over); changes nothing. Returns whether it touched an
        event. When the last search of the block saw its first event ahead at or beyond the
        window, it returns at once, without the lock (what a steady block meets).
        Rendering thread. */
    bool touchEventsAhead (int from, int to) const noexcept;

    /** False when the last search of the block saw its first event ahead at or beyond to
        samples past the block's end: a window before to holds no event then, and a caller
        can skip touchEventsAhead without calling it. Rendering thread. */
    bool mayHoldEventsBefore (int to) const noexcept
    {
        return aheadOfLastHorizon.load (std::memory_order_relaxed) < to;
    }

    /** The same for the events whose time is exactly time (a loop's events at its begin,
        which a jump back to the begin reaches in the block of the jump). */
    void touchEventsAt (double time) const noexcept;

    static constexpr int maxTouchedEvents = 32;

    /** Index of the event found by the last search; -1 when the next search starts at the
        first event. */
    int getCursor() const noexcept { return cursor.load(); }

private:
    friend class AbstractAudioEvent;
    friend class AudioEventTimeline;

    // Callers hold the lock.
    void sortEvents();
    void retimeLocked (AbstractAudioEvent& event, double newTime);
    /** Gives every event re-timed while the lock was held elsewhere its new time; whether one
        was. */
    bool applyPendingRetimes() noexcept;
    AbstractAudioEvent::Ptr searchLocked (int& distance, int horizon);
    /** The first event of the stretch a passed-over search hid that is still to fire. */
    AbstractAudioEvent* findLateEvent (const AudioEventTimeline::Distances& distances) noexcept;

    // Without the lock.
    void deferRetime (AbstractAudioEvent& event, double newTime) noexcept;
    void passOverSearch() noexcept;

    void positionMovedBack() noexcept;
    void markFired (AbstractAudioEvent* event);
    /** Starts a new round of the fired set when the position moved since the last stamp.
        Rendering thread. */
    void startNewRoundIfMoved() noexcept;

    juce::CriticalSection lock;
    AudioEventTimeline::Ptr timeline;
    std::atomic<int> cursor { -1 };
    // How far past the end of the last search's horizon its first event at or beyond the
    // horizon lay (the largest int: none; the smallest: not known, after an edit or a jump
    // back). Written by the search and by whatever sends the next search to the start,
    // read by touchEventsAhead.
    std::atomic<int> aheadOfLastHorizon { std::numeric_limits<int>::min() };
    std::uint64_t firedStamp = 0;
    std::uint64_t firedRound = 1; // events start in round 0: fired in none

    // Some event waits for its new time (AbstractAudioEvent::retimePending); set without the
    // lock, taken under it.
    std::atomic<bool> retimesPending { false };
    // A jump back asked the next search to start at the first event.
    std::atomic<bool> searchFromStart { false };
    std::atomic<std::int64_t> searchesPassedOver { 0 };

    // The stretch that passed-over searches hid (rendering thread only): where it began (the
    // position, and the timeline's measure there when it has one) and the round of the fired
    // set then; an event fired in that round or later has fired inside the stretch.
    bool lateWindowOpen = false;
    bool lateMeasured = false;
    double lateFrom = 0.0;
    AudioEventTimeline::ScaledMeasure lateMeasure;
    std::uint64_t lateRound = 0;

    bool hasFired (const AbstractAudioEvent* event) const noexcept
    {
        return event->firedIn == this && event->firedRound == firedRound;
    }
    /** Makes the queue the event's own (a reference, its latest time, the back pointer)
        before it goes into the list; with the lock held. */
    void adoptLocked (AbstractAudioEvent* event);
    /** Inserts the event in order, taking a reference; with the lock held and room made. */
    void insertLocked (AbstractAudioEvent* event);

    std::vector<AbstractAudioEvent*> events; // each holds one reference; storage never shrinks

    JUCE_DECLARE_NON_COPYABLE (AudioEventQueue)
};
} // namespace tvnControllableAudio
