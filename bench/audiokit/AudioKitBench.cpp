// A loop-like chain rendered in 128-frame stereo blocks at 44.1 kHz on one thread, the way
// the engine renders each of its 72 loops: a looping 4 s stereo memory source, a gain
// (steady, or ramping in every block), a 128-frame block limiter, a positionable proxy and
// four queued events like a loop's (rarely due, or one due in every block as the worst
// case). The position parameters carry a message-thread listener, as the views do, so every
// notification goes through the change FIFO that the message thread drains meanwhile.
//
// Each scenario is timed block by block against a peer doing the same audio work with plain
// JUCE sources (juce::MemoryAudioSource and applyGainRamp / applyGain). To measure another
// source, add a row to the scenario table in main().

#include "audiokit/core/BlockSizeLimitingSource.h"
#include "audiokit/core/GainAudioSource.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/core/AudioSourceChain.h"
#include "controllable/lib/FloatParameterValue.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/support/AllocationCounter.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace tvnControllableAudio;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 128;
constexpr int loopLength = 4 * 44100;
constexpr double budgetMicros = 1.0e6 * blockSize / sampleRate; // 2902 µs
constexpr int chainsPerEngine = 72;

juce::AudioBuffer<float> makeLoopMaterial()
{
    juce::AudioBuffer<float> b (2, loopLength);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loopLength; ++i)
            b.setSample (c, i, 0.4f * std::sin (0.013f * (float) i * (1.0f + 0.1f * (float) c)));
    return b;
}

/** One thing rendered block by block. */
struct Subject
{
    virtual ~Subject() = default;
    virtual void render (juce::AudioBuffer<float>& block) = 0;
};

struct Options
{
    bool rampEveryBlock = false;
    bool eventEveryBlock = false;
};

/** An event of a loop: fires at its time; "end of loop" rewinds the timeline; in the
    worst-case scenario every event moves itself on by four blocks, so one is due per block. */
class LoopEvent : public AbstractAudioEvent
{
public:
    LoopEvent (int priority, double time, AudioEventTimeline& t, bool rewind, double stride)
        : AbstractAudioEvent (priority), timeline (t), rewinds (rewind), step (stride)
    {
        setTime (time);
    }

    juce::String describe() override { return "LoopEvent (Priority=" + juce::String (getPriority()) + ")"; }

    void perform() override
    {
        ++fired;
        if (step > 0.0)
            setTime (getTime() + step);
        else if (rewinds)
            timeline.setPosition (0.0);
    }

    AudioEventTimeline& timeline;
    const bool rewinds;
    const double step;
    int fired = 0;
};

struct Ignore : tvnControllableAPI::ParameterChangeListener
{
    void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override {}
};

class KitLoop : public Subject
{
public:
    KitLoop (juce::AudioBuffer<float>& material, Options o)
        : options (o),
          memory (new MemoryAudioSource()),
          gain (new GainAudioSource()),
          limiter (new BlockSizeLimitingSource()),
          chain (new AudioSourceChain (new tvnControllableLib::ForwardToFirstStrategy()))
    {
        memory->setBuffer (&material, false);
        chain->setRootAudioSource (memory.get(), false);
        chain->addFilterAudioSource (gain.get(), false);
        chain->appendProvider (limiter.get());
        limiter->setMaxBlockSize (blockSize);
        auto& timeline = *chain->getTimeline();
        for (int q = 0; q < 4; ++q)
        {
            const double time = options.eventEveryBlock ? q * blockSize + 1.0 : (q + 1) * loopLength / 4.0;
            chain->addEvent (new LoopEvent (q, time, timeline, q == 3, options.eventEveryBlock ? 4.0 * blockSize : 0.0));
        }
        chain->createPositionableProxy();
        auto* gainValue = gain->findParameter ("gain")->getValue();
        gainValue->setAsDouble (0.8);
        gainStorage = dynamic_cast<tvnControllableLib::FloatParameterValue&> (*gainValue).getRawStorage();
        // The views listen on the message thread.
        for (auto* p : { timeline.getPositionParameter().get(), memory->findParameter ("nextReadPosition"),
                         gain->findParameter ("clipping") })
        {
            p->addListener (&ui, false);
            listened.add (p);
        }
        chain->getAudioSource()->prepareToPlay (blockSize, sampleRate);
    }

    ~KitLoop() override
    {
        for (auto* p : listened)
            p->removeListener (&ui, false);
        memory->setBuffer (nullptr, false);
    }

    void render (juce::AudioBuffer<float>& block) override
    {
        // The new target lands in the storage as a message-thread write would; its cost is not
        // the chain's.
        if (options.rampEveryBlock)
            gainStorage->store ((flip = ! flip) ? 0.5 : 0.8, std::memory_order_relaxed);
        chain->getAudioSource()->getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    }

private:
    Options options;
    MemoryAudioSource::Ptr memory;
    GainAudioSource::Ptr gain;
    BlockSizeLimitingSource::Ptr limiter;
    AudioSourceChain::Ptr chain;
    std::atomic<double>* gainStorage = nullptr;
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> listened;
    Ignore ui;
    bool flip = false;
};

/** The same audio work with JUCE's own sources: memory playback and a gain ramp. */
class JuceLoop : public Subject
{
public:
    JuceLoop (juce::AudioBuffer<float>& material, Options o) : options (o), memory (material, false, true)
    {
        memory.prepareToPlay (blockSize, sampleRate);
    }

    void render (juce::AudioBuffer<float>& block) override
    {
        memory.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        const float target = options.rampEveryBlock ? ((flip = ! flip) ? 0.5f : 0.8f) : 0.8f;
        if (target != current)
        {
            const int k = std::min (block.getNumSamples(), 50);
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.applyGainRamp (c, 0, k, current, target);
            block.applyGain (k, block.getNumSamples() - k, target);
            current = target;
        }
        else
        {
            block.applyGain (target);
        }
    }

private:
    Options options;
    juce::MemoryAudioSource memory;
    float current = 1.0f;
    bool flip = false;
};

struct Timing
{
    double meanMicros = 0.0;
    double p999Micros = 0.0;
    double worstMicros = 0.0;
    double steadyWorstMicros = 0.0;
    std::size_t allocations = 0;
};

/** Renders runs of the same block sequence, each from a fresh subject, on a thread of its own
    (the audio thread) while this thread, the message thread, drains the change FIFOs as the
    update timer would. The noise-filtered worst block is the largest over block indices of
    the smallest time over runs: preemption by other processes rarely hits one block index in
    every run, while a block that is slow by its work is slow in all of them. */
Timing measure (const std::function<std::unique_ptr<Subject>()>& make, int blocks, int runs)
{
    Timing result;
    std::vector<double> all;
    all.reserve ((std::size_t) blocks * (std::size_t) runs);
    std::vector<double> fastest ((std::size_t) blocks, 1.0e300);
    for (int run = 0; run < runs; ++run)
    {
        // Built and destroyed here on the message thread, as the engine does with its chains.
        auto subject = make();
        std::atomic<bool> done { false };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            sonivo::test::AllocationCounter counter;
            for (int i = 0; i < blocks; ++i)
            {
                const auto start = std::chrono::steady_clock::now();
                subject->render (block);
                const auto end = std::chrono::steady_clock::now();
                const double m = std::chrono::duration<double, std::micro> (end - start).count();
                all.push_back (m);
                fastest[(std::size_t) i] = std::min (fastest[(std::size_t) i], m);
            }
            result.allocations += counter.count();
            done = true;
        });
        while (! done.load())
        {
            tvnControllableLib::ParameterTypeFloat::instance->deliverPendingChanges();
            tvnControllableLib::ParameterTypeInt::instance->deliverPendingChanges();
            tvnControllableLib::ParameterTypeBool::instance->deliverPendingChanges();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        audio.join();
    }
    double sum = 0.0;
    for (double m : all)
        sum += m;
    result.meanMicros = sum / (double) all.size();
    std::sort (all.begin(), all.end());
    result.p999Micros = all[(std::size_t) (0.999 * (double) (all.size() - 1))];
    result.worstMicros = all.back();
    // The first blocks of a run still find cold caches: leave them out of the filtered worst.
    result.steadyWorstMicros = *std::max_element (fastest.begin() + std::min (blocks - 1, 16), fastest.end());
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // The change FIFOs are drained only while their update timers run (measure drains them
    // itself, as no message loop runs here).
    const tvnControllableAPI::ParameterType::Ptr types[] = { tvnControllableLib::ParameterTypeFloat::instance.get(),
                                                             tvnControllableLib::ParameterTypeInt::instance.get(),
                                                             tvnControllableLib::ParameterTypeBool::instance.get() };
    for (auto& type : types)
        type->startAsyncUpdates();
    // 20000 blocks are 58 s of audio (14 turns of the loop); each scenario runs them 7 times.
    const int blocks = argc > 1 ? std::max (1000, std::atoi (argv[1])) : 20000;
    const int runs = 7;
    auto material = makeLoopMaterial();

    struct Scenario
    {
        const char* name;
        std::function<std::unique_ptr<Subject>()> kit;
        std::function<std::unique_ptr<Subject>()> peer;
    };
    auto both = [&] (Options o)
    {
        return std::make_pair ([&material, o] { return std::unique_ptr<Subject> (new KitLoop (material, o)); },
                               [&material, o] { return std::unique_ptr<Subject> (new JuceLoop (material, o)); });
    };
    const auto steady = both ({ false, false });
    const auto ramping = both ({ true, false });
    const auto worst = both ({ true, true });
    const Scenario scenarios[] = {
        { "steady gain, events rarely due", steady.first, steady.second },
        { "gain ramping every block", ramping.first, ramping.second },
        { "ramping + one event per block", worst.first, worst.second },
    };

    std::printf ("audio chain kit: 128-frame stereo blocks at 44.1 kHz, %d runs of %d blocks, budget %.0f us\n",
                 runs, blocks, budgetMicros);
    std::printf ("(the machine is shared with other builds: figures are indicative)\n\n");
    std::printf ("%-34s %9s %8s %9s %9s %10s %9s %7s %7s %7s\n", "scenario", "us/block", "%budget", "p99.9 us",
                 "worst us", "worst filt", "72 chains", "allocs", "JUCE us", "ratio");
    for (const auto& s : scenarios)
    {
        const auto k = measure (s.kit, blocks, runs);
        const auto p = measure (s.peer, blocks, runs);
        std::printf ("%-34s %9.3f %7.3f%% %9.3f %9.2f %10.3f %8.1f%% %7zu %7.3f %6.2fx\n", s.name, k.meanMicros,
                     100.0 * k.meanMicros / budgetMicros, k.p999Micros, k.worstMicros, k.steadyWorstMicros,
                     100.0 * chainsPerEngine * k.meanMicros / budgetMicros, k.allocations, p.meanMicros,
                     k.meanMicros / p.meanMicros);
    }
    std::printf ("\n\"worst filt\" is the worst block with preemption filtered out (slowest block index of the\n"
                 "fastest of the runs); \"72 chains\" is the share of one core that 72 such chains take in real\n"
                 "time; \"ratio\" is the kit's time over the plain JUCE sources' for the same audio.\n");
    for (auto& type : types)
        type->stopAsyncUpdates();
    return 0;
}
