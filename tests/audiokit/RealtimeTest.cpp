#include "audiokit/core/BlockSizeLimitingSource.h"
#include "audiokit/core/GainAudioSource.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/audiokit/AudioKitTestSupport.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace tvnControllableAudio;
using sonivo::test::Firing;
using sonivo::test::RecordingEvent;

namespace
{
/** A chain shaped like a loop: looping memory root, gain, 128-frame limiter, proxy, and
    events at the loop's quarters, the last one rewinding the timeline to the loop start. */
struct LoopChain
{
    LoopChain()
        : samples (2, loopLength),
          memory (new MemoryAudioSource()),
          gain (new GainAudioSource()),
          limiter (new BlockSizeLimitingSource()),
          chain (new AudioSourceChain (sonivo::test::makeStrategy()))
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < loopLength; ++i)
                samples.setSample (c, i, 0.5f * std::sin (0.01f * (float) i));
        memory->setBuffer (&samples, false);
        chain->setRootAudioSource (memory.get(), false);
        chain->addFilterAudioSource (gain.get(), false);
        chain->appendProvider (limiter.get());
        limiter->setMaxBlockSize (128);
        log.reserve (4096);
        for (int q = 1; q <= 4; ++q)
        {
            RecordingEvent::Ptr e (new RecordingEvent ("q" + juce::String (q), q, q * loopLength / 4.0, log, nullptr));
            chain->addEvent (e.get());
            events.add (e);
        }
        events.getLast()->action = [this] { chain->getTimeline()->setPosition (0.0); };
        proxy = chain->createPositionableProxy();
        gain->findParameter ("detectClipping")->getValue()->setAsBool (true);
        chain->getAudioSource()->prepareToPlay (512, 44100.0);
    }

    ~LoopChain() { memory->setBuffer (nullptr, false); }

    static constexpr int loopLength = 1000;
    juce::AudioBuffer<float> samples;
    MemoryAudioSource::Ptr memory;
    GainAudioSource::Ptr gain;
    BlockSizeLimitingSource::Ptr limiter;
    AudioSourceChain::Ptr chain;
    AudioSourceChain::PositionableProxy* proxy = nullptr;
    std::vector<Firing> log;
    juce::ReferenceCountedArray<RecordingEvent> events;
};
} // namespace

TEST (Realtime, APreparedChainRendersBlocksWithEventsAndRampsWithoutAllocating)
{
    LoopChain loop;
    sonivo::test::CountingListener onPosition;
    auto timeParameter = loop.chain->getTimeline()->getPositionParameter();
    timeParameter->addListener (&onPosition, true);
    auto* gainParameter = loop.gain->findParameter ("gain");

    std::size_t allocations = 1;
    double energy = 0.0;
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        sonivo::test::AllocationCounter counter;
        for (int block = 0; block < 200; ++block)
        {
            loop.chain->getAudioSource()->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            energy += buffer.getRMSLevel (0, 0, 512);
            if (block % 20 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200)); // let the gain move
        }
        allocations = counter.count();
        done = true;
    });
    // Meanwhile the message thread moves the gain, so that blocks ramp.
    for (int i = 0; ! done.load(); ++i)
    {
        gainParameter->getValue()->setAsDouble (i % 2 == 0 ? 0.5 : 1.0);
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }
    audio.join();
    timeParameter->removeListener (&onPosition, true);

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (energy, 0.0);
    // 200 blocks of 512 over a 1000-sample loop: about 102 turns, four events each.
    EXPECT_GE (loop.log.size(), 4u * 100);
    EXPECT_EQ (loop.log[0], (Firing { "q1", -1 }));
    EXPECT_EQ (loop.log[3].name, "q4");
    EXPECT_EQ (loop.log[4].name, "q1");
    EXPECT_GT (onPosition.calls.load(), 200);
    EXPECT_LT (loop.chain->getTimeline()->getPosition(), LoopChain::loopLength);
}

TEST (Realtime, EventsAddedRetimedAndRemovedOnAnotherThreadWhileRendering)
{
    // The removing thread may drop an event's last reference while the audio thread is about
    // to fire it; the render loop holds its own reference taken under the queue's lock.
    LoopChain loop;
    sonivo::test::ScopedAsyncUpdates floatUpdates (*tvnControllableLib::ParameterTypeFloat::instance);
    sonivo::test::ScopedAsyncUpdates intUpdates (*tvnControllableLib::ParameterTypeInt::instance);
    sonivo::test::ScopedAsyncUpdates boolUpdates (*tvnControllableLib::ParameterTypeBool::instance);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        while (! stop.load())
        {
            loop.chain->getAudioSource()->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            ++blocks;
            // Far faster than real time still, but slow enough for the change reports to be
            // taken off their FIFO.
            std::this_thread::sleep_for (std::chrono::microseconds (20));
        }
    });

    std::vector<Firing> sideLog; // written only by the audio thread (through perform)
    sideLog.reserve (100000);
    std::mt19937 random (20); // fixed seed: a failure replays
    auto* queue = loop.chain->getEventQueue();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < until || blocks.load() < 100)
    {
        RecordingEvent::Ptr e (new RecordingEvent ("side", 0, loop.chain->getTimeline()->getPosition(), sideLog, nullptr));
        queue->addEvent (e.get());
        e->setTime ((double) (random() % LoopChain::loopLength));
        std::this_thread::yield();
        queue->removeEvent (e.get());
        ++rounds; // e's last reference goes here, possibly while the audio thread fires it
        // This is the message thread: take the audio thread's change reports as the update
        // timer would.
        for (auto* type : { (tvnControllableAPI::ParameterType*) tvnControllableLib::ParameterTypeFloat::instance.get(),
                            (tvnControllableAPI::ParameterType*) tvnControllableLib::ParameterTypeInt::instance.get(),
                            (tvnControllableAPI::ParameterType*) tvnControllableLib::ParameterTypeBool::instance.get() })
            type->deliverPendingChanges();
    }
    stop = true;
    audio.join();
    EXPECT_GT (rounds, 0);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (queue->getNumEvents(), 4);
    EXPECT_GE (loop.log.size(), 4u);
}
