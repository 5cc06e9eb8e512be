// The audio thread and a queue whose lock another thread holds: the audio side never waits, and
// nothing it asked for while the lock was held is lost or done twice.

#include "audiokit/core/AudioEventQueue.h"
#include "controllable/lib/AudioThreadScope.h"
#include "tests/audiokit/AudioKitTestSupport.h"
#include "tests/support/LockHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace tvnControllableAudio;
using sonivo::test::Firing;
using sonivo::test::LockHolder;
using sonivo::test::RampSource;
using sonivo::test::RecordingEvent;

namespace
{
constexpr int blockSize = 128;

/** A timeline measured in fractions of a source, with the scaled measure a loop's timeline has,
    so that the queue's searches take their measured path. */
class MeasuredFractionTimeline : public AudioEventTimeline
{
public:
    static constexpr int length = 4096;

    double getTimeScale() const override { return 1.0 / length; }
    int samplesUntil (const double& time) const override
    {
        ScaledMeasure m;
        getScaledMeasure (m);
        return m.samplesUntil (time);
    }
    void advanceBy (const int& numSamples) override
    {
        setPosition (getPosition() + (double) numSamples / length);
    }
    bool isAhead (const double& time) const override
    {
        ScaledMeasure m;
        getScaledMeasure (m);
        return m.isAhead (time);
    }
    bool getScaledMeasure (ScaledMeasure& m) const noexcept override
    {
        m.position = getPosition();
        m.length = length;
        m.ratio = 1.0;
        m.scale = 1.0 / length;
        return true;
    }
};

/** A chain whose events are placed in samples whatever its timeline counts in; the parameter
    says whether the timeline is the measured one. */
class EventQueueLockedElsewhere : public ::testing::TestWithParam<bool>
{
protected:
    EventQueueLockedElsewhere()
        : chain (new AudioSourceChain (sonivo::test::makeStrategy())), buffer (2, blockSize)
    {
        chain->setRootAudioSource (&ramp, false);
        if (GetParam())
            chain->setTimeline (sonivo::test::makeStrategy(), new MeasuredFractionTimeline());
        log.reserve (64);
    }

    double at (double samples) const
    {
        return GetParam() ? samples / MeasuredFractionTimeline::length : samples;
    }

    RecordingEvent::Ptr add (const juce::String& name, int priority, double samples)
    {
        RecordingEvent::Ptr event (new RecordingEvent (name, priority, at (samples), log, &ramp));
        chain->addEvent (event.get());
        return event;
    }

    /** One block on the audio thread's terms. */
    void renderBlock()
    {
        const tvnControllableLib::AudioThreadScope audioThread;
        chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
    }

    AudioEventQueue& queue() { return *chain->getEventQueue(); }

    RampSource ramp;
    AudioSourceChain::Ptr chain;
    juce::AudioBuffer<float> buffer;
    std::vector<Firing> log;
};

TEST_P (EventQueueLockedElsewhere, ABlockRendersWithoutWaitingAndItsEventsFireAtTheNextBlocksStart)
{
    add ("a", 0, 100.0);
    add ("b", 0, 300.0);
    {
        LockHolder holder (queue().getLock());
        renderBlock();
        EXPECT_TRUE (holder.held) << "the block waited for the lock";
    }
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (queue().getSearchesPassedOver(), 1);

    renderBlock();
    renderBlock();
    // "a" one block late, at the first search that found the lock free; "b" on time.
    EXPECT_EQ (log, (std::vector<Firing> { { "a", blockSize }, { "b", 300 } }));
}

TEST_P (EventQueueLockedElsewhere, ARetimeReturnsWithoutWaitingAndTakesEffectOnceTheLockIsFree)
{
    auto moved = add ("moved", 0, 1000.0);
    auto other = add ("other", 0, 250.0);
    {
        LockHolder holder (queue().getLock());
        {
            const tvnControllableLib::AudioThreadScope audioThread;
            moved->setTime (at (200.0));
        }
        EXPECT_TRUE (holder.held) << "the retime waited for the lock";
        EXPECT_DOUBLE_EQ (moved->getTime(), at (1000.0)) << "applied under another thread's lock";
    }
    for (int b = 0; b < 10; ++b)
        renderBlock();
    EXPECT_DOUBLE_EQ (moved->getTime(), at (200.0));
    EXPECT_EQ (log, (std::vector<Firing> { { "moved", 200 }, { "other", 250 } }));
}

TEST_P (EventQueueLockedElsewhere, ARetimeIntoABlockThatFoundTheLockHeldFiresLateButOnce)
{
    auto moved = add ("moved", 0, 1000.0);
    {
        LockHolder holder (queue().getLock());
        {
            const tvnControllableLib::AudioThreadScope audioThread;
            moved->setTime (at (60.0));
        }
        renderBlock();
        EXPECT_TRUE (holder.held);
    }
    for (int b = 0; b < 4; ++b)
        renderBlock();
    EXPECT_EQ (log, (std::vector<Firing> { { "moved", blockSize } }));
}

TEST_P (EventQueueLockedElsewhere, AnEventThatFiredBeforeTheLockWasTakenDoesNotFireAgain)
{
    // "first" takes the lock away in the middle of the block (as a state load starting then
    // would): "second", at the same time but of lower priority, and "third" are hidden.
    auto first = add ("first", 2, 10.0);
    add ("second", 1, 10.0);
    add ("third", 0, 60.0);
    add ("fourth", 0, 200.0);
    std::unique_ptr<LockHolder> holder;
    first->action = [&] { holder = std::make_unique<LockHolder> (queue().getLock()); };
    renderBlock();
    ASSERT_NE (holder, nullptr);
    EXPECT_TRUE (holder->held);
    holder->letGo();

    renderBlock();
    renderBlock();
    EXPECT_EQ (log, (std::vector<Firing> { { "first", 10 },
                                           { "second", blockSize },
                                           { "third", blockSize },
                                           { "fourth", 200 } }));
}

TEST_P (EventQueueLockedElsewhere, AJumpBackReturnsWithoutWaitingAndEarlierEventsFireAgain)
{
    add ("early", 0, 50.0);
    renderBlock();
    {
        LockHolder holder (queue().getLock());
        {
            const tvnControllableLib::AudioThreadScope audioThread;
            chain->getTimeline()->setPosition (0.0);
        }
        EXPECT_TRUE (holder.held) << "the jump back waited for the lock";
    }
    renderBlock();
    EXPECT_EQ (log, (std::vector<Firing> { { "early", 50 }, { "early", blockSize + 50 } }));
}

INSTANTIATE_TEST_SUITE_P (Timelines, EventQueueLockedElsewhere, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "Measured" : "Samples"; });

/** Fires at the time the audio thread gave it last and logs which of the schedule's times that
    was and when it fired. */
class ScheduledEvent : public AbstractAudioEvent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScheduledEvent>;

    struct Firing
    {
        int index;
        int sample;
    };

    ScheduledEvent (std::vector<Firing>& firingLog, const RampSource& rampToWatch)
        : AbstractAudioEvent (0), log (firingLog), ramp (rampToWatch)
    {
        setTime (1.0e12);
    }
    juce::String describe() override { return "ScheduledEvent"; }
    void perform() override
    {
        if (log.size() < log.capacity())
            log.push_back ({ index, ramp.produced });
    }

    int index = -1; // audio thread only
    std::vector<Firing>& log;
    const RampSource& ramp;
};

/** Queued and edited by the message thread, never due. */
class IdleEvent : public AbstractAudioEvent
{
public:
    IdleEvent() : AbstractAudioEvent (1) { setTime (1.0e9); }
    juce::String describe() override { return "IdleEvent"; }
    void perform() override {}
};

TEST (EventQueueLockedElsewhereStress, EditsElsewhereNeitherLoseNorRepeatNorReorderAudioRetimes)
{
    // The audio thread re-times a few events, one block ahead, through a schedule of times 37
    // samples apart, while the message thread adds, removes and re-times other events and holds
    // the lock over several edits as a slice rebuild does.
    constexpr int block = 64;
    constexpr int scheduled = 2000;
    constexpr int reused = 48; // an event gets its next time 48 × 37 samples after its last
    const auto timeOf = [] (int j) { return 37 * j + 5; };
    const int numBlocks = timeOf (scheduled - 1) / block + 4;

    RampSource ramp;
    AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
    chain->setRootAudioSource (&ramp, false);
    std::vector<ScheduledEvent::Firing> log;
    log.reserve (scheduled + 16);
    std::vector<ScheduledEvent::Ptr> events;
    for (int i = 0; i < reused; ++i)
    {
        events.emplace_back (new ScheduledEvent (log, ramp));
        chain->addEvent (events.back().get());
    }
    std::vector<juce::ReferenceCountedObjectPtr<IdleEvent>> idle;
    for (int i = 0; i < 64; ++i)
        idle.emplace_back (new IdleEvent());
    auto& queue = *chain->getEventQueue();
    queue.reserve (reused + (int) idle.size());

    // Each block starts alongside one edit and the next block waits for that edit to end, as
    // a host's blocks come a period apart and an edit takes less than one: the two overlap
    // in any way, but the lock is never held through more than one block.
    std::atomic<bool> done { false };
    std::atomic<int> blocksStarted { 0 };
    std::atomic<int> editsDone { 0 };
    std::vector<char> blockPassedOver ((size_t) numBlocks, 0);
    std::thread audio ([&] {
        const tvnControllableLib::AudioThreadScope audioThread;
        juce::AudioBuffer<float> buffer (2, block);
        int next = 0;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (; next < scheduled && timeOf (next) < (b + 2) * block; ++next)
            {
                auto& event = *events[(size_t) (next % reused)];
                event.index = next;
                event.setTime (timeOf (next));
            }
            while (editsDone.load() < b)
                std::this_thread::yield();
            const auto passedBefore = queue.getSearchesPassedOver();
            blocksStarted = b + 1;
            chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
            blockPassedOver[(size_t) b] = queue.getSearchesPassedOver() != passedBefore;
        }
        done = true;
    });

    std::mt19937 random (7);
    std::vector<bool> queued (idle.size(), false);
    for (int edit = 0; ! done;)
    {
        if (blocksStarted.load() <= edit)
        {
            std::this_thread::yield();
            continue;
        }
        const auto i = (size_t) (random() % idle.size());
        switch (random() % 4)
        {
            case 0:
                if (! queued[i])
                    queue.addEvent (idle[i].get());
                queued[i] = true;
                break;
            case 1:
                queue.removeEvent (idle[i].get());
                queued[i] = false;
                break;
            case 2:
                idle[i]->setTime (1.0e9 + (double) (random() % 1000));
                break;
            default:
            {
                const juce::ScopedLock sl (queue.getLock());
                for (size_t k = 0; k < idle.size(); k += 3)
                {
                    queue.removeEvent (idle[k].get());
                    queue.addEvent (idle[k].get());
                    queued[k] = true;
                }
                break;
            }
        }
        editsDone = ++edit;
    }
    audio.join();

    RecordProperty ("searchesPassedOver", (int) queue.getSearchesPassedOver());
    ASSERT_EQ ((int) log.size(), scheduled);
    for (int j = 0; j < scheduled; ++j)
    {
        SCOPED_TRACE (j);
        const auto& firing = log[(size_t) j];
        ASSERT_EQ (firing.index, j) << "lost, repeated or out of order";
        const int due = timeOf (j);
        ASSERT_GE (firing.sample, due) << "early";
        if (firing.sample == due)
            continue;
        // Late only at the start of a block, and only when every block since it fell due
        // found the lock held by the message thread.
        EXPECT_EQ (firing.sample % block, 0);
        for (int b = due / block; b < firing.sample / block; ++b)
            EXPECT_TRUE (blockPassedOver[(size_t) b]) << "late in block " << b;
    }
}
} // namespace
