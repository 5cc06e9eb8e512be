#include "audiokit/core/AudioEventQueue.h"
#include "tests/audiokit/AudioKitTestSupport.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

using namespace tvnControllableAudio;
using sonivo::test::ActivityCountingEvent;
using sonivo::test::Firing;
using sonivo::test::RampSource;
using sonivo::test::RecordingEvent;

namespace
{
/** A chain over a ramp source, with a log of the events it fires. */
class EventChain : public ::testing::Test
{
protected:
    EventChain() : chain (new AudioSourceChain (sonivo::test::makeStrategy())), buffer (2, 1024)
    {
        chain->setRootAudioSource (&ramp, false);
        log.reserve (64);
    }

    RecordingEvent::Ptr add (const juce::String& name, int priority, double time)
    {
        RecordingEvent::Ptr event (new RecordingEvent (name, priority, time, log, &ramp));
        chain->addEvent (event.get());
        return event;
    }

    void render (int numSamples, int startSample = 0)
    {
        chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, startSample, numSamples));
    }

    double position() const { return chain->getTimeline()->getPosition(); }

    RampSource ramp;
    AudioSourceChain::Ptr chain;
    juce::AudioBuffer<float> buffer;
    std::vector<Firing> log;
};

/** A sample timeline whose distances come out one sample short: an event at the position is
    reported one sample behind it. */
class ShortSightedTimeline : public SampleEventTimeline
{
public:
    int samplesUntil (const double& time) const override
    {
        return SampleEventTimeline::samplesUntil (time) - 1;
    }
};
} // namespace

TEST_F (EventChain, WithoutEventsABlockIsOnePieceAndAdvancesTheTimelineByItsLength)
{
    ramp.pulls.clear();
    render (100, 7);
    ASSERT_EQ (ramp.pulls.size(), 1u);
    EXPECT_EQ (ramp.pulls[0].startSample, 7);
    EXPECT_EQ (ramp.pulls[0].numSamples, 100);
    EXPECT_EQ (position(), 100.0);
}

TEST_F (EventChain, EventsFireAtTheirSampleAndAtTheBlockEndOnlyInTheNextBlock)
{
    add ("start", 0, 0.0);
    add ("inside", 0, 17.0);
    add ("atEnd", 0, 64.0);
    render (64, 3);
    EXPECT_EQ (log, (std::vector<Firing> { { "start", 0 }, { "inside", 17 } }));
    // The block was split exactly at the event: pieces of 17 and 47 from the request's start.
    ASSERT_EQ (ramp.pulls.size(), 2u);
    EXPECT_EQ (ramp.pulls[0].startSample, 3);
    EXPECT_EQ (ramp.pulls[0].numSamples, 17);
    EXPECT_EQ (ramp.pulls[1].startSample, 20);
    EXPECT_EQ (ramp.pulls[1].numSamples, 47);
    EXPECT_EQ (buffer.getSample (0, 19), 16.0f);
    EXPECT_EQ (buffer.getSample (1, 20), 17.0f);

    log.clear();
    render (64);
    EXPECT_EQ (log, (std::vector<Firing> { { "atEnd", 64 } })); // before the next block's first sample
}

TEST_F (EventChain, EqualTimesFireByDescendingPriorityBackToBackAndNoneTwice)
{
    add ("p1", 1, 5.0);
    add ("p3", 3, 5.0);
    add ("p2", 2, 5.0);
    render (32);
    render (32);
    EXPECT_EQ (log, (std::vector<Firing> { { "p3", 5 }, { "p2", 5 }, { "p1", 5 } }));
}

TEST_F (EventChain, ManyEventsAtOneTimeAddedAfterPreparingFireOnceEachWithoutAllocating)
{
    // Many events added after the chain was prepared: the marks that keep each from firing
    // twice must still cost the rendering thread nothing.
    chain->prepareToPlay (64, 44100.0);
    std::vector<RecordingEvent::Ptr> events;
    for (int i = 0; i < 40; ++i)
        events.push_back (add ("e" + juce::String (i), i, 5.0));
    {
        sonivo::test::AllocationCounter counter;
        render (32);
        render (32);
        EXPECT_EQ (counter.count(), 0);
    }
    ASSERT_EQ (log.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (log[(size_t) i], (Firing { "e" + juce::String (39 - i), 5 })) << i;
}

TEST_F (EventChain, AnEventReportedBehindThePositionFiresOncePerPosition)
{
    chain->setTimeline (sonivo::test::makeStrategy(), new ShortSightedTimeline());
    // It puts itself back at the same time whenever it fires, so only the fired set stops it
    // from firing again without a frame rendered; after 100 fires it gives up.
    auto stubborn = add ("stubborn", 0, 0.0);
    int fires = 0;
    stubborn->action = [&]
    {
        if (++fires >= 100)
            stubborn->setActive (false);
        stubborn->setTime (0.0);
    };
    render (32);
    EXPECT_EQ (fires, 1);
    EXPECT_EQ (position(), 32.0);

    // Back at its time, it fires once more.
    chain->getTimeline()->setPosition (0.0);
    render (32);
    EXPECT_EQ (fires, 2);
    EXPECT_EQ (log, (std::vector<Firing> { { "stubborn", 0 }, { "stubborn", 32 } }));
}

TEST_F (EventChain, AZeroSampleBlockFiresNothingAndKeepsThePosition)
{
    add ("start", 0, 0.0);
    auto* listenerTarget = chain->getTimeline()->getPositionParameter().get();
    sonivo::test::RecordingListener listener;
    listenerTarget->addListener (&listener, true);
    render (0);
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (position(), 0.0);
    EXPECT_EQ (listener.count(), 0);
    listenerTarget->removeListener (&listener, true);
}

TEST_F (EventChain, InactiveEventsArePassedOverAndStayQueued)
{
    auto sleeping = add ("sleeping", 5, 0.0);
    sleeping->setActive (false);
    add ("awake", 1, 0.0);
    render (16);
    EXPECT_EQ (log, (std::vector<Firing> { { "awake", 0 } }));
    EXPECT_EQ (chain->getEventQueue()->getNumEvents(), 2);

    // Active again and moved ahead, it fires.
    sleeping->setActive (true);
    sleeping->setTime (20.0);
    render (16);
    EXPECT_EQ (log.back(), (Firing { "sleeping", 20 }));
}

TEST_F (EventChain, AnEventPassedOverAsInactiveFiresWhenActiveAgainBeforeThePositionReachesIt)
{
    // The far event is found first while the near one sleeps; the search must not settle on
    // the far one and leave the near one behind its cursor for the rest of the pass.
    auto sleeping = add ("sleeping", 0, 40.0);
    sleeping->setActive (false);
    add ("far", 0, 200.0);
    render (16);
    EXPECT_TRUE (log.empty());

    sleeping->setActive (true);
    render (64);
    EXPECT_EQ (log, (std::vector<Firing> { { "sleeping", 40 } }));
}

TEST_F (EventChain, MovingThePositionBackFiresEarlierEventsAgainInTheRestOfTheBlock)
{
    add ("a", 0, 10.0);
    auto jumper = add ("back", 0, 20.0);
    int jumps = 0;
    jumper->action = [&]
    {
        if (jumps++ == 0)
            chain->getTimeline()->setPosition (5.0);
    };
    render (64);
    EXPECT_EQ (log, (std::vector<Firing> { { "a", 10 }, { "back", 20 }, { "a", 25 }, { "back", 35 } }));
    EXPECT_EQ (position(), 5.0 + 44.0);
}

TEST_F (EventChain, EventsJumpedOverNeverFire)
{
    auto jumper = add ("forward", 0, 10.0);
    jumper->action = [&] { chain->getTimeline()->setPosition (50.0); };
    add ("skipped30", 0, 30.0);
    add ("skipped40", 0, 40.0);
    add ("after", 0, 60.0);
    render (64);
    render (64);
    EXPECT_EQ (log, (std::vector<Firing> { { "forward", 10 }, { "after", 20 } }));
}

TEST_F (EventChain, EqualTimeAndPriorityBothFireOnceInSomeOrder)
{
    add ("x", 2, 8.0);
    add ("y", 2, 8.0);
    render (16);
    ASSERT_EQ (log.size(), 2u);
    EXPECT_NE (log[0].name, log[1].name);
    EXPECT_EQ (log[0].producedBefore, 8);
    EXPECT_EQ (log[1].producedBefore, 8);
}

TEST_F (EventChain, RetimingAQueuedEventEarlierReordersItAndRestartsTheSearch)
{
    add ("first", 0, 30.0);
    auto moved = add ("second", 0, 40.0);
    render (20);
    moved->setTime (25.0);
    EXPECT_EQ (chain->getEventQueue()->getCursor(), -1);
    render (20);
    EXPECT_EQ (log, (std::vector<Firing> { { "second", 25 }, { "first", 30 } }));
}

TEST_F (EventChain, ManyEventsAddedAndRetimedInAnyOrderFireByTimeThenPriority)
{
    // Added in a scrambled order, then moved earlier, later, past many others and onto the
    // times of others: every event fires once, at its final time, equal times by priority.
    struct Case
    {
        int priority;
        double added, retimed; // retimed < 0: kept where added
    };
    const std::vector<Case> cases {
        { 0, 31.0, -1.0 }, { 1, 7.0, 60.0 },  { 0, 55.0, 2.0 },  { 2, 12.0, -1.0 },
        { 0, 44.0, 12.0 }, { 1, 3.0, -1.0 },  { 3, 58.0, 12.0 }, { 0, 20.0, 59.0 },
        { 0, 9.0, -1.0 },  { 2, 38.0, 0.0 },  { 1, 26.0, 26.0 }, { 0, 50.0, 33.0 },
        { 1, 14.0, 61.0 }, { 0, 62.0, -1.0 }, { 2, 5.0, 47.0 },  { 0, 40.0, 1.0 },
    };
    std::vector<RecordingEvent::Ptr> events;
    for (size_t i = 0; i < cases.size(); ++i)
        events.push_back (add ("e" + juce::String ((int) i), cases[i].priority, cases[i].added));
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].retimed >= 0.0)
            events[i]->setTime (cases[i].retimed);

    std::vector<std::pair<double, int>> expected; // (time, -priority) ascending, then the index
    for (size_t i = 0; i < cases.size(); ++i)
        expected.emplace_back (cases[i].retimed >= 0.0 ? cases[i].retimed : cases[i].added, (int) i);
    std::stable_sort (expected.begin(), expected.end(), [&] (const auto& a, const auto& b)
                      {
                          if (a.first != b.first)
                              return a.first < b.first;
                          return cases[(size_t) a.second].priority > cases[(size_t) b.second].priority;
                      });
    render (64);
    ASSERT_EQ (log.size(), cases.size());
    for (size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_EQ (log[k].name, "e" + juce::String (expected[k].second)) << "firing " << k;
        EXPECT_EQ (log[k].producedBefore, (int) expected[k].first) << "firing " << k;
    }
}

TEST_F (EventChain, RemovedEventsDoNotFireAndLoseTheirQueue)
{
    auto removed = add ("removed", 0, 4.0);
    add ("kept", 0, 8.0);
    chain->getEventQueue()->removeEvent (removed.get());
    EXPECT_EQ (removed->getQueue(), nullptr);
    render (16);
    EXPECT_EQ (log, (std::vector<Firing> { { "kept", 8 } }));
}

TEST_F (EventChain, UnderTheQueuesLockEditsAfterAReserveNeitherAllocateNorFree)
{
    // The rendering thread takes the queue's lock to search it: whoever edits the queue under
    // that lock (a slice sequencer swapping its events) made room first, and a removal keeps
    // the storage and lets the event go only after the lock.
    auto* queue = chain->getEventQueue();
    std::vector<RecordingEvent::Ptr> events;
    for (int i = 0; i < 40; ++i)
        events.emplace_back (new RecordingEvent ("e" + juce::String (i), 0, 100.0 + i, log, &ramp));
    queue->reserve (40);
    {
        const juce::ScopedLock held (queue->getLock());
        const sonivo::test::AllocationCounter counter;
        for (auto& e : events)
            queue->addEvent (e.get());
        for (int i = 0; i < 30; ++i)
            queue->removeEvent (events[(size_t) i].get());
        for (int i = 0; i < 30; ++i)
            queue->addEvent (events[(size_t) i].get());
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (queue->getNumEvents(), 40);

    for (auto& e : events)
        queue->removeEvent (e.get());
}

TEST_F (EventChain, ReplacingASetOfEventsSwapsThemInOneEditWithoutAllocating)
{
    // A slice sequencer's rebuild: its old events go, its new ones come, the others stay; the
    // new ones fire in order whatever order they came in, the old ones not at all.
    auto* queue = chain->getEventQueue();
    auto other = add ("other", 0, 20.0);
    juce::ReferenceCountedArray<AbstractAudioEvent> oldSet, newSet;
    for (int i = 0; i < 8; ++i)
    {
        oldSet.add (new RecordingEvent ("old" + juce::String (i), 0, 10.0 * i + 5.0, log, &ramp));
        queue->addEvent (oldSet.getLast().get());
    }
    for (int i = 8; --i >= 0;)
        newSet.add (new RecordingEvent ("new" + juce::String (i), 1, 10.0 * i + 5.0, log, &ramp));
    queue->reserve (queue->getNumEvents() + newSet.size());
    {
        const juce::ScopedLock held (queue->getLock());
        const sonivo::test::AllocationCounter counter;
        queue->replaceEvents (oldSet, newSet);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (queue->getNumEvents(), 9);
    for (auto* event : oldSet)
    {
        EXPECT_EQ (event->getQueue(), nullptr);
        EXPECT_EQ (event->getReferenceCount(), 1) << "the queue's reference was not let go";
    }
    for (auto* event : newSet)
        EXPECT_EQ (event->getQueue(), queue);

    render (40);
    EXPECT_EQ (log, (std::vector<Firing> { { "new0", 5 }, { "new1", 15 }, { "other", 20 },
                                           { "new2", 25 }, { "new3", 35 } }));
}

TEST (EventQueueLock, AnEventTheQueueHeldLastIsFreedAfterItsLock)
{
    // The queue's reference goes after its lock: an event it held last is freed outside it.
    std::vector<Firing> log;
    AudioEventQueue::Ptr queue (new AudioEventQueue());
    struct LockCheckingEvent : RecordingEvent
    {
        using RecordingEvent::RecordingEvent;
        ~LockCheckingEvent() override { *outcome = sonivo::test::isFreeForAnotherThread (*queueLock); }
        const juce::CriticalSection* queueLock = nullptr;
        bool* outcome = nullptr;
    };
    bool freedOutsideLock = false;
    auto* last = new LockCheckingEvent ("last", 0, 5.0, log, nullptr);
    last->queueLock = &queue->getLock();
    last->outcome = &freedOutsideLock;
    queue->addEvent (last); // the queue holds the only reference
    queue->removeEvent (last);
    EXPECT_TRUE (freedOutsideLock);
}

TEST_F (EventChain, AQueueMovedToAnotherTimelineKeepsItsEventsAndTheOldTimelineLetsGo)
{
    add ("early", 0, 10.0);
    add ("late", 0, 100.0);
    render (50);
    SampleEventTimeline::Ptr old (chain->getTimeline());
    ASSERT_EQ (old->getQueue(), chain->getEventQueue());

    SampleEventTimeline::Ptr next (new SampleEventTimeline());
    next->setPosition (90.0);
    chain->getEventQueue()->setTimeline (next.get());
    EXPECT_EQ (chain->getTimeline(), next.get());
    EXPECT_EQ (next->getQueue(), chain->getEventQueue());
    EXPECT_EQ (old->getQueue(), nullptr);
    EXPECT_EQ (chain->getEventQueue()->getNumEvents(), 2);

    log.clear();
    render (20);
    EXPECT_EQ (log, (std::vector<Firing> { { "late", 60 } })) << "timed on the new timeline";
    old->setPosition (0.0); // moving the old timeline back reaches no queue
    EXPECT_EQ (position(), 110.0);
}

TEST (SampleEventTimeline, DistancesTruncateTowardsZero)
{
    AudioEventQueue::Ptr queue (new AudioEventQueue());
    auto* timeline = queue->getTimeline();
    ASSERT_NE (timeline, nullptr);
    EXPECT_EQ (timeline->getQueue(), queue.get());
    timeline->setPosition (100.0);
    const struct
    {
        double ahead;
        int samples;
    } cases[] = { { 10.7, 10 }, { 0.5, 0 }, { 0.0, 0 }, { 128.0, 128 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ahead);
        EXPECT_EQ (timeline->samplesUntil (100.0 + c.ahead), c.samples);
        EXPECT_TRUE (timeline->isAhead (100.0 + c.ahead));
    }
    EXPECT_FALSE (timeline->isAhead (99.5));
}

TEST (SampleEventTimeline, OnlyRealPositionChangesNotifyAndCount)
{
    AudioEventQueue::Ptr queue (new AudioEventQueue());
    auto* timeline = queue->getTimeline();
    sonivo::test::RecordingListener listener;
    auto parameter = timeline->getPositionParameter();
    parameter->addListener (&listener, true);

    timeline->setPosition (12.0);
    const auto counted = *timeline->getCycleCounter();
    EXPECT_EQ (listener.count(), 1);
    timeline->setPosition (12.0);
    EXPECT_EQ (listener.count(), 1);
    EXPECT_EQ (*timeline->getCycleCounter(), counted);

    timeline->advanceBy (3);
    EXPECT_EQ (timeline->getPosition(), 15.0);
    EXPECT_EQ (*timeline->getCycleCounter(), counted + 1);
    EXPECT_EQ (listener.count(), 2);
    parameter->removeListener (&listener, true);
}

TEST (SampleEventTimeline, MovingBackRestartsTheSearchMovingForwardKeepsTheCursor)
{
    std::vector<Firing> log;
    log.reserve (8);
    AudioEventQueue::Ptr queue (new AudioEventQueue());
    RecordingEvent::Ptr a (new RecordingEvent ("a", 0, 10.0, log, nullptr));
    RecordingEvent::Ptr b (new RecordingEvent ("b", 0, 20.0, log, nullptr));
    queue->addEvent (a.get());
    queue->addEvent (b.get());
    auto* timeline = queue->getTimeline();
    timeline->setPosition (15.0);
    int distance = -1;
    auto found = queue->findNextDueEvent (distance);
    ASSERT_EQ (found.get(), b.get());
    EXPECT_EQ (distance, 5);
    EXPECT_EQ (queue->getCursor(), 1);

    timeline->setPosition (18.0);
    EXPECT_EQ (queue->getCursor(), 1);
    timeline->setPosition (2.0);
    EXPECT_EQ (queue->getCursor(), -1);
    found = queue->findNextDueEvent (distance);
    EXPECT_EQ (found.get(), a.get());
    EXPECT_EQ (distance, 8);
}

namespace
{
/** A queue over counting events of the given times and activities, kept in the order given. */
struct CountingQueue
{
    CountingQueue (std::initializer_list<std::pair<double, bool>> timesAndActivity)
    {
        for (const auto& [time, active] : timesAndActivity)
        {
            events.push_back (new ActivityCountingEvent (time, active));
            queue->addEvent (events.back().get());
        }
    }
    AudioEventQueue::Ptr queue { new AudioEventQueue() };
    std::vector<ActivityCountingEvent::Ptr> events;
};
} // namespace

TEST (AudioEventQueue, ASearchWithinAHorizonStopsAtTheFirstEventBeyondIt)
{
    struct Case
    {
        double position;
        int horizon;
        int expected; // index into the events below, -1: none
        int expectedDistance;
        bool farAsked;
    };
    // Events at 10 (active), 20 (inactive), 30 (active) and 100 (active, the far one).
    const Case cases[] = {
        { 0.0, 16, 0, 10, false },
        { 0.0, 10, -1, 0, false }, // at the horizon is not within it
        { 15.0, 10, -1, 0, false },
        { 15.0, 20, 2, 15, false },
        { 15.0, std::numeric_limits<int>::max(), 2, 15, false },
        { 35.0, 64, -1, 0, false },
        { 35.0, 66, 3, 65, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + " within " + juce::String (c.horizon));
        CountingQueue counting { { 10.0, true }, { 20.0, false }, { 30.0, true }, { 100.0, true } };
        auto& queue = counting.queue;
        auto& events = counting.events;
        queue->getTimeline()->setPosition (c.position);

        int distance = -1;
        const auto found = queue->findNextDueEvent (distance, c.horizon);
        if (c.expected < 0)
        {
            EXPECT_EQ (found, nullptr);
        }
        else
        {
            EXPECT_EQ (found.get(), events[c.expected].get());
            EXPECT_EQ (distance, c.expectedDistance);
        }
        EXPECT_EQ (events[3]->asked > 0, c.farAsked);
    }
}

TEST (AudioEventQueue, TouchingEventsAheadAsksExactlyThoseInTheWindowAndChangesNothing)
{
    struct Case
    {
        double position;
        int from, to;
        std::vector<int> asked; // indexes into the events below
        double searchFinds;     // the time of the event the next search finds; -1: none
    };
    // Events at 10, 20 (inactive), 30, 30 (a second one at the same time) and 100.
    const Case cases[] = {
        { 0.0, 15, 40, { 1, 2, 3 }, 10.0 },
        { 0.0, 0, 10, {}, 10.0 }, // at the window's end is not within it
        { 0.0, 10, 11, { 0 }, 10.0 },
        { 15.0, 0, 85, { 1, 2, 3 }, 30.0 }, // the event at 10 lies behind
        { 15.0, 0, 86, { 1, 2, 3, 4 }, 30.0 },
        { 15.0, 40, 20, {}, 30.0 }, // an empty window
        { 120.0, 0, 1000, {}, -1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + ": " + juce::String (c.from) + ".." + juce::String (c.to));
        CountingQueue counting { { 10.0, true }, { 20.0, false }, { 30.0, true }, { 30.0, true }, { 100.0, true } };
        auto& queue = counting.queue;
        auto& events = counting.events;
        queue->getTimeline()->setPosition (c.position);
        const int cursorBefore = queue->getCursor();

        queue->touchEventsAhead (c.from, c.to);
        for (int i = 0; i < 5; ++i)
        {
            const bool expected = std::find (c.asked.begin(), c.asked.end(), i) != c.asked.end();
            EXPECT_EQ (events[i]->asked, expected ? 1 : 0) << i;
        }
        EXPECT_EQ (queue->getCursor(), cursorBefore);

        // The search afterwards finds what it finds without the touch.
        for (auto& e : events)
            e->asked = 0;
        int distance = -1;
        const auto found = queue->findNextDueEvent (distance);
        if (c.searchFinds < 0.0)
            EXPECT_EQ (found, nullptr);
        else
        {
            ASSERT_NE (found, nullptr);
            EXPECT_EQ (found->getTime(), c.searchFinds);
            EXPECT_EQ (distance, (int) (c.searchFinds - c.position));
        }
    }
}

TEST (AudioEventQueue, TouchingAfterABlockFindsWhatLiesInTheWindowFromTheBlockEnd)
{
    AudioEventQueue::Ptr queue (new AudioEventQueue());
    ActivityCountingEvent::Ptr near (new ActivityCountingEvent (10.0, true));
    ActivityCountingEvent::Ptr far (new ActivityCountingEvent (100.0, true));
    queue->addEvent (near.get());
    queue->addEvent (far.get());

    // A block of 8 frames: its search sees the event at 10 beyond its end.
    int distance = -1;
    EXPECT_EQ (queue->findNextDueEvent (distance, 8), nullptr);
    queue->getTimeline()->setPosition (8.0);
    near->asked = far->asked = 0;
    EXPECT_FALSE (queue->touchEventsAhead (3, 50)); // the near event lies 2 ahead, the far one 92
    EXPECT_EQ (near->asked + far->asked, 0);
    EXPECT_TRUE (queue->touchEventsAhead (2, 3));
    EXPECT_EQ (near->asked, 1);

    // A block that ends at 16 sees the far event 84 beyond its end.
    queue->getTimeline()->setPosition (16.0);
    EXPECT_EQ (queue->findNextDueEvent (distance, 0), nullptr);
    near->asked = far->asked = 0;
    EXPECT_FALSE (queue->touchEventsAhead (0, 84));
    EXPECT_EQ (near->asked + far->asked, 0);
    EXPECT_TRUE (queue->touchEventsAhead (84, 85));
    EXPECT_EQ (far->asked, 1);

    // A jump back makes the next search start over, and touching looks again.
    queue->getTimeline()->setPosition (0.0);
    far->asked = 0;
    EXPECT_TRUE (queue->touchEventsAhead (0, 11));
    EXPECT_EQ (near->asked, 1);
}

TEST (AudioEventQueue, TouchingEventsAtATimeAsksOnlyThoseAtExactlyThatTime)
{
    CountingQueue counting { { 0.0, true }, { 20.0, true }, { 20.0, false }, { 20.5, true } };
    auto& queue = counting.queue;
    auto& events = counting.events;
    queue->getTimeline()->setPosition (50.0); // behind the position or not: asked all the same

    queue->touchEventsAt (20.0);
    EXPECT_EQ (events[0]->asked, 0);
    EXPECT_EQ (events[1]->asked, 1);
    EXPECT_EQ (events[2]->asked, 1);
    EXPECT_EQ (events[3]->asked, 0);

    queue->touchEventsAt (7.0);
    queue->touchEventsAt (100.0);
    int total = 0;
    for (auto& e : events)
        total += e->asked;
    EXPECT_EQ (total, 2);
}

TEST (AudioEventQueueEditedElsewhere, TouchingPassesTheQueueOverWithoutWaiting)
{
    AudioEventQueue::Ptr queue (new AudioEventQueue());
    ActivityCountingEvent::Ptr event (new ActivityCountingEvent (10.0, true));
    queue->addEvent (event.get());

    juce::WaitableEvent locked, release;
    std::thread editor ([&] {
        const juce::ScopedLock sl (queue->getLock());
        locked.signal();
        release.wait (10000);
    });
    ASSERT_TRUE (locked.wait (10000));
    queue->touchEventsAhead (0, 100);
    queue->touchEventsAt (10.0);
    release.signal();
    editor.join();
    EXPECT_EQ (event->asked, 0);

    queue->touchEventsAhead (0, 100);
    EXPECT_EQ (event->asked, 1);
}

TEST (AbstractAudioEvent, FiringAnEventInNoQueueDoesNothing)
{
    std::vector<Firing> log;
    log.reserve (4);
    RecordingEvent::Ptr lonely (new RecordingEvent ("lonely", 0, 0.0, log, nullptr));
    int actions = 0;
    lonely->action = [&] { ++actions; };
    lonely->fire();
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (actions, 0);
    EXPECT_EQ (lonely->getQueue(), nullptr);
}

TEST (AbstractAudioEvent, ChainTimelineOfItsOwnMeasuresInFractionsOfASource)
{
    // A timeline counting fractions of a 256-sample source: one output sample is 1/256.
    RampSource ramp;
    AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
    chain->setRootAudioSource (&ramp, false);
    auto* timeline = new sonivo::test::FractionTimeline (256);
    chain->setTimeline (sonivo::test::makeStrategy(), timeline);
    EXPECT_EQ (chain->getTimeline(), timeline);
    EXPECT_EQ (timeline->getQueue(), chain->getEventQueue());
    EXPECT_DOUBLE_EQ (timeline->getTimeScale(), 1.0 / 256);

    std::vector<Firing> log;
    log.reserve (8);
    for (auto* e : { new RecordingEvent ("quarterLow", 1, 0.25, log, &ramp),
                     new RecordingEvent ("quarterHigh", 2, 0.25, log, &ramp),
                     new RecordingEvent ("threeQuarters", 0, 0.75, log, &ramp) })
        chain->addEvent (e);

    juce::AudioBuffer<float> buffer (2, 128);
    chain->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    chain->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (log, (std::vector<Firing> { { "quarterHigh", 64 }, { "quarterLow", 64 }, { "threeQuarters", 192 } }));
    EXPECT_DOUBLE_EQ (timeline->getPosition(), 1.0);
}
