#include "audiokit/core/AudioEventQueue.h"

#include "controllable/lib/AudioThreadScope.h"
#include "controllable/lib/ReserveOutsideLock.h"

#include <algorithm>

namespace tvnControllableAudio
{
namespace
{
/** Strict order of the queue: earlier first, at equal times the higher priority first. */
bool comesBefore (const AbstractAudioEvent* a, const AbstractAudioEvent* b) noexcept
{
    const double ta = a->getTime();
    const double tb = b->getTime();
    if (ta != tb)
        return ta < tb;
    return a->getPriority() > b->getPriority();
}

// A loop's events at one time: the first slice of each of its sequencers and its end events.
constexpr int prefetchedLeadingEvents = 16;
} // namespace

AudioEventQueue::AudioEventQueue (AudioEventTimeline* timelineToUse)
    : timeline (timelineToUse != nullptr ? timelineToUse : new SampleEventTimeline())
{
    timeline->queue = this;
}

AudioEventQueue::~AudioEventQueue()
{
    std::vector<AbstractAudioEvent*> released;
    {
        const juce::ScopedLock sl (lock);
        for (auto* event : events)
            event->queue.store (nullptr, std::memory_order_release);
        released.swap (events);
        if (timeline->queue == this)
            timeline->queue = nullptr;
    }
    for (auto* event : released)
        event->decReferenceCount();
}

void AudioEventQueue::setTimeline (AudioEventTimeline* newTimeline)
{
    AudioEventTimeline::Ptr next (newTimeline != nullptr ? newTimeline : new SampleEventTimeline());
    const juce::ScopedLock sl (lock);
    if (timeline->queue == this)
        timeline->queue = nullptr;
    timeline = next;
    timeline->queue = this;
    ++firedRound; // a new timeline starts with nothing fired
    lateWindowOpen = false;
    sortEvents();
}

void AudioEventQueue::addEvent (AbstractAudioEvent* event)
{
    if (event == nullptr)
        return;
    for (;;)
    {
        size_t needed = 0;
        {
            const juce::ScopedLock sl (lock);
            needed = events.size() + 1;
            if (events.capacity() >= needed)
            {
                insertLocked (event);
                return;
            }
        }
        tvnControllableLib::reserveOutsideLock (events, lock, std::max<size_t> (16, 2 * needed));
    }
}

void AudioEventQueue::reserve (int numEvents)
{
    tvnControllableLib::reserveOutsideLock (events, lock, (size_t) std::max (numEvents, 0));
}

void AudioEventQueue::adoptLocked (AbstractAudioEvent* event)
{
    event->incReferenceCount();
    // A time set while the event waited for another queue's lock is its latest.
    event->applyPendingTime();
    event->queue.store (this, std::memory_order_release);
}

void AudioEventQueue::insertLocked (AbstractAudioEvent* event)
{
    adoptLocked (event);
    // Inserted after every event that does not come after it: appending and sorting would
    // sort the whole queue on every add (a slice sequencer adds one event per slice, so a
    // loop's construction sorted its queue hundreds of times).
    const auto place = std::upper_bound (events.begin(), events.end(), event, comesBefore);
    events.insert (place, event);
    sortEvents();
}

void AudioEventQueue::removeEvent (AbstractAudioEvent* event)
{
    AbstractAudioEvent* removed = nullptr;
    {
        const juce::ScopedLock sl (lock);
        const auto found = std::find (events.begin(), events.end(), event);
        if (found != events.end())
        {
            removed = *found;
            events.erase (found); // keeps the storage
        }
        if (event != nullptr && event->getQueue() == this)
            event->queue.store (nullptr, std::memory_order_release);
        sortEvents();
    }
    if (removed != nullptr)
        removed->decReferenceCount();
}

void AudioEventQueue::replaceEvents (
    const juce::ReferenceCountedArray<AbstractAudioEvent>& oldEvents,
    const juce::ReferenceCountedArray<AbstractAudioEvent>& newEvents)
{
    for (;;)
    {
        {
            const juce::ScopedLock sl (lock);
            if (events.capacity() >= events.size() + (size_t) newEvents.size())
            {
                // The back pointers mark what goes: one pass takes them all out. The caller's
                // references keep the events alive: none is freed under the lock.
                int removed = 0;
                for (auto* event : oldEvents)
                {
                    if (event != nullptr && event->getQueue() == this)
                    {
                        event->queue.store (nullptr, std::memory_order_release);
                        event->decReferenceCount();
                        ++removed;
                    }
                }
                if (removed > 0)
                    events.erase (std::remove_if (events.begin(), events.end(),
                                                  [] (const AbstractAudioEvent* e)
                                                  { return e->getQueue() == nullptr; }),
                                  events.end());
                for (auto* event : newEvents)
                {
                    if (event == nullptr || event->getQueue() == this)
                        continue;
                    adoptLocked (event);
                    events.push_back (event);
                }
                sortEvents();
                return;
            }
        }
        tvnControllableLib::reserveOutsideLock (
            events, lock, std::max<size_t> (16, 2 * (events.size() + (size_t) newEvents.size())));
    }
}

int AudioEventQueue::getNumEvents() const
{
    const juce::ScopedLock sl (lock);
    return (int) events.size();
}

void AudioEventQueue::sortEvents()
{
    applyPendingRetimes();
    // Most calls find the order unchanged (a jump back in time, an event re-timed within its
    // neighbours); checking is one pass, sorting several on every note-on of every loop.
    if (events.size() >= 2)
    {
        auto** first = events.data();
        auto** last = first + events.size();
        if (! std::is_sorted (first, last, comesBefore))
            std::sort (first, last, comesBefore);
    }
    cursor.store (-1);
    aheadOfLastHorizon.store (std::numeric_limits<int>::min(), std::memory_order_relaxed);
}

void AudioEventQueue::retimeLocked (AbstractAudioEvent& event, double newTime)
{
    // A time left from an earlier re-timing is older than this one.
    event.retimePending.store (false, std::memory_order_relaxed);
    // Stored under the lock so that a search never sees the new time in the old order.
    event.time.store (newTime, std::memory_order_relaxed);
    if (event.getQueue() == this)
        sortEvents();
}

void AudioEventQueue::deferRetime (AbstractAudioEvent& event, double newTime) noexcept
{
    // The time first, then the event's flag, then the queue's: whoever takes the queue's flag
    // finds the event's, and the event's flag finds the time.
    event.pendingTime.store (newTime, std::memory_order_relaxed);
    event.retimePending.store (true, std::memory_order_release);
    retimesPending.store (true, std::memory_order_release);
}

bool AudioEventQueue::applyPendingRetimes() noexcept
{
    if (! retimesPending.exchange (false, std::memory_order_acquire))
        return false;
    bool applied = false;
    for (auto* event : events)
        applied = event->applyPendingTime() || applied;
    return applied;
}

void AudioEventQueue::positionMovedBack() noexcept
{
    // The order is by time alone, kept by every add, removal and re-timing; a jump back only
    // sends the next search to the first event again. Flagged, not locked: the audio thread
    // jumps back inside its render, and a search running elsewhere sees the flag next time.
    cursor.store (-1);
    searchFromStart.store (true, std::memory_order_release);
    aheadOfLastHorizon.store (std::numeric_limits<int>::min(), std::memory_order_relaxed);
}

void AudioEventQueue::startNewRoundIfMoved() noexcept
{
    if (*timeline->getCycleCounter() != firedStamp)
    {
        // The position moved since the last fire: the set is cleared by starting a new round.
        // Stamped too, so that the next search does not clear it again (as an empty set would
        // stay empty).
        firedStamp = *timeline->getCycleCounter();
        ++firedRound;
    }
}

void AudioEventQueue::passOverSearch() noexcept
{
    searchesPassedOver.fetch_add (1, std::memory_order_relaxed);
    // Nothing is known about the events ahead now.
    aheadOfLastHorizon.store (std::numeric_limits<int>::min(), std::memory_order_relaxed);
    if (lateWindowOpen)
        return; // the stretch began at an earlier pass
    startNewRoundIfMoved();
    lateWindowOpen = true;
    lateRound = firedRound;
    lateFrom = timeline->getPosition();
    lateMeasured = timeline->getScaledMeasure (lateMeasure);
}

AbstractAudioEvent* AudioEventQueue::findLateEvent (
    const AudioEventTimeline::Distances& distances) noexcept
{
    const int n = (int) events.size();
    for (int i = 0; i < n; ++i)
    {
        auto* event = events[(size_t) i];
        const double time = event->getTime();
        if (distances.isAhead (time))
            break; // this one and the later ones the ordinary search finds
        // Only what a search at the stretch's start would still have found ahead of it...
        const bool inStretch = lateMeasured ? lateMeasure.isAhead (time) : time >= lateFrom;
        if (! inStretch)
            continue;
        // ... and did not fire there or since.
        if (event->firedIn == this && event->firedRound >= lateRound)
            continue;
        if (! event->isActive())
            continue;
        cursor.store (i);
        return event;
    }
    return nullptr;
}

void AudioEventQueue::markFired (AbstractAudioEvent* event)
{
    // Rendering thread only, like every other reader and writer of the marks: no lock. An
    // event fired again before the set is cleared is simply marked in the same round.
    firedStamp = *timeline->getCycleCounter();
    event->firedIn = this;
    event->firedRound = firedRound;
}

void AudioEventQueue::prefetchEvents() const noexcept
{
    const juce::ScopedTryLock tl (lock);
    if (! tl.isLocked())
        return;
    // Two lines per event: the time and priority a search compares, and what an event's
    // activity check reads next. Only the events a search from the start meets first (those
    // at the loop start, where a note-on sends a loop) and the last one, which the search
    // visits when it jumps past the horizon: a loop holds a hundred slice events, and asking
    // for all of them pushed out of the cache what the block was about to read.
    const int n = (int) events.size();
    const auto ask = [] (const AbstractAudioEvent* event)
    {
        const auto* start = reinterpret_cast<const char*> (event);
        __builtin_prefetch (start);
        __builtin_prefetch (start + 64);
    };
    for (int i = 0; i < juce::jmin (n, prefetchedLeadingEvents); ++i)
        ask (events[(size_t) i]);
    if (n > prefetchedLeadingEvents)
        ask (events[(size_t) (n - 1)]);
}

namespace
{
void touch (const AbstractAudioEvent& event) noexcept
{
    // Both are side-effect free checks the rendering thread makes before firing anyway.
    [[maybe_unused]] const bool active = event.isActive();
    [[maybe_unused]] const bool changes = event.changesAudio();
}
} // namespace

bool AudioEventQueue::touchEventsAhead (int from, int to) const noexcept
{
    if (from >= to || ! mayHoldEventsBefore (to))
        return false;
    const juce::ScopedTryLock tl (lock);
    if (! tl.isLocked())
        return false;
    const int n = (int) events.size();
    const AudioEventTimeline::Distances distances (*timeline);
    // From the cursor, where the next search starts: the events before it lie behind.
    const int start = juce::jmax (cursor.load(), 0);
    bool touched = false;
    for (int i = start; i < n && i < start + maxTouchedEvents; ++i)
    {
        const auto* event = events[(size_t) i];
        const double time = event->getTime();
        if (! distances.isAhead (time))
            continue;
        const int d = distances.samplesUntil (time);
        if (d >= to)
            break; // the later events lie further ahead still
        if (d >= from)
        {
            touch (*event);
            touched = true;
        }
    }
    return touched;
}

void AudioEventQueue::touchEventsAt (double time) const noexcept
{
    const juce::ScopedTryLock tl (lock);
    if (! tl.isLocked())
        return;
    auto* const* first = events.data();
    auto* const* last = first + events.size();
    auto* const* at = std::lower_bound (first, last, time,
                                        [] (const AbstractAudioEvent* e, double t) { return e->getTime() < t; });
    for (int count = 0; at != last && (*at)->getTime() == time && count < maxTouchedEvents; ++at, ++count)
        touch (**at);
}

AbstractAudioEvent::Ptr AudioEventQueue::findNextDueEvent (int& distance, int horizon)
{
    if (tvnControllableLib::AudioThreadScope::isRenderingAudio())
    {
        const juce::ScopedTryLock tl (lock);
        if (! tl.isLocked())
        {
            passOverSearch();
            return nullptr;
        }
        return searchLocked (distance, horizon);
    }
    const juce::ScopedLock sl (lock);
    return searchLocked (distance, horizon);
}

AbstractAudioEvent::Ptr AudioEventQueue::searchLocked (int& distance, int horizon)
{
    if (retimesPending.load (std::memory_order_acquire))
        sortEvents(); // applies them and starts the search at the first event
    if (searchFromStart.exchange (false, std::memory_order_acq_rel))
        cursor.store (-1);

    const int n = (int) events.size();
    if (n == 0)
    {
        lateWindowOpen = false;
        return nullptr;
    }

    startNewRoundIfMoved();

    // Nothing in the search moves the position: a timeline that can be measured is read once
    // here instead of once per event (a loop end asks a dozen events at one time).
    const AudioEventTimeline::Distances distances (*timeline);

    if (lateWindowOpen)
    {
        if (auto* late = findLateEvent (distances))
        {
            distance = 0;
            return AbstractAudioEvent::Ptr (late);
        }
        lateWindowOpen = false;
    }

    const int start = juce::jmax (cursor.load(), 0);
    if (start > n)
        return nullptr;
    int beyondHorizon = -1;
    int beyondDistance = 0;
    for (int i = start; i <= n; ++i)
    {
        // After the last event the first one is examined once more: a cyclic timeline can
        // have the first event of its next cycle due within this block.
        const int index = i == n ? 0 : i;
        auto* event = events[(size_t) index];
        const double time = event->getTime();
        if (! distances.isAhead (time))
            continue;
        const int d = distances.samplesUntil (time);
        if (d >= horizon)
        {
            // Every later event lies at least as far ahead: only the first one remains.
            if (beyondHorizon < 0 && i < n)
            {
                beyondHorizon = index;
                beyondDistance = d;
                i = n - 1;
            }
            continue;
        }
        // An event at the position fires once until the position changes; so does one that a
        // timeline reports behind it, which would otherwise fire again and again without a
        // frame rendered in between.
        if (d <= 0 && hasFired (event))
            continue;
        if (! event->isActive())
            continue;
        cursor.store (index);
        distance = d;
        return AbstractAudioEvent::Ptr (event);
    }
    if (beyondHorizon >= 0)
        cursor.store (beyondHorizon);
    aheadOfLastHorizon.store (beyondHorizon >= 0 ? beyondDistance - horizon : std::numeric_limits<int>::max(),
                              std::memory_order_relaxed);
    return nullptr;
}
} // namespace tvnControllableAudio
