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
//
// The per-loop rows add the rest of a loop chain without stretch: the slice-aware resampler
// (Vari-Speed, ratio 1 or 1.5), the balance (steady, or moved every block so that its
// 16-frame sub-blocks always run) and the equaliser (off, or a low-pass of 12, 48 or 72 dB,
// with the 72 dB one's frequency moved every block so that its 64-frame sub-blocks always
// run). Their peer adds juce::ResamplingAudioSource, a gain ramp on one side and a cascade of
// juce::IIRFilter low-passes (coefficients recomputed every 64 frames while ramping).

#include "audiokit/core/BlockSizeLimitingSource.h"
#include "audiokit/core/GainAudioSource.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/sources/InterpolatedBalanceSource.h"
#include "audiokit/sources/ParamEqSource.h"
#include "audiokit/sources/SliceAwareResampler.h"
#include "controllable/lib/FloatParameterValue.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/support/AllocationCounter.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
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
    bool loopMembers = false; // resampler, balance and equaliser after the gain
    double ratio = 1.0;
    bool balanceRamping = false;
    int eqSections = 0; // 0: "Off"
    bool eqRamping = false;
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
        if (options.loopMembers)
        {
            resampler = new SliceAwareResampler (memory->findParameter ("nextReadPosition"), memory->findParameter ("totalLength"));
            resampler->findParameter ("resamplingMode")->getValue()->setAsInt (0);
            resampler->findParameter ("resamplingRatio")->getValue()->setAsDouble (options.ratio);
            chain->appendProvider (resampler.get());
        }
        chain->addFilterAudioSource (gain.get(), false);
        if (options.loopMembers)
        {
            balance = new InterpolatedBalanceSource();
            eq = new ParamEqSource();
            balance->findParameter ("balance")->getValue()->setAsDouble (0.3);
            if (options.eqSections > 0)
            {
                static const char* slopes[] = { "12dB", "24dB", "36dB", "48dB", "60dB", "72dB" };
                eq->findParameter ("filterType")->getValue()->setFromString ("Low");
                eq->findParameter ("filterSlope")->getValue()->setFromString (slopes[options.eqSections - 1]);
            }
            chain->appendProvider (balance.get());
            chain->appendProvider (eq.get());
            balanceValue = balance->findParameter ("balance")->getValue();
            frequencyValue = eq->findParameter ("filterFrequency")->getValue();
        }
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
        // Moves as a drag would: the change reaches the member through its direct listener.
        if (options.balanceRamping)
            balanceValue->setAsDouble ((flipBalance = ! flipBalance) ? -0.3 : 0.3);
        if (options.eqRamping)
            frequencyValue->setAsDouble (flipBalance ? 800.0 : 1200.0);
        chain->getAudioSource()->getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    }

private:
    Options options;
    MemoryAudioSource::Ptr memory;
    GainAudioSource::Ptr gain;
    BlockSizeLimitingSource::Ptr limiter;
    AudioSourceChain::Ptr chain;
    SliceAwareResampler::Ptr resampler;
    InterpolatedBalanceSource::Ptr balance;
    ParamEqSource::Ptr eq;
    tvnControllableAPI::ParameterValue* balanceValue = nullptr;
    tvnControllableAPI::ParameterValue* frequencyValue = nullptr;
    bool flipBalance = false;
    std::atomic<double>* gainStorage = nullptr;
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> listened;
    Ignore ui;
    bool flip = false;
};

/** The same audio work with JUCE's own sources: memory playback and a gain ramp. */
class JuceLoop : public Subject
{
public:
    JuceLoop (juce::AudioBuffer<float>& material, Options o)
        : options (o), memory (material, false, true), resampler (&memory, false, 2)
    {
        resampler.setResamplingRatio (options.ratio);
        resampler.prepareToPlay (blockSize * 4, sampleRate);
        setFilters (1000.0);
    }

    void setFilters (double frequency)
    {
        const auto c = juce::IIRCoefficients::makeLowPass (sampleRate, frequency, 0.5);
        for (auto& f : filters)
            f.setCoefficients (c);
    }

    void render (juce::AudioBuffer<float>& block) override
    {
        if (options.loopMembers)
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        else
            memory.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        renderGain (block);
        if (! options.loopMembers)
            return;
        if (options.balanceRamping)
        {
            const float next = (flipBalance = ! flipBalance) ? 1.0f : 0.7f;
            block.applyGainRamp (0, 0, block.getNumSamples(), left, next);
            left = next;
        }
        else
        {
            block.applyGain (0, 0, block.getNumSamples(), 0.7f);
        }
        const int n = block.getNumSamples();
        for (int start = 0; start < n; start += 64)
        {
            const int k = std::min (64, n - start);
            if (options.eqRamping)
                setFilters (flipBalance ? 800.0 + start : 1200.0 - start);
            for (int s = 0; s < options.eqSections; ++s)
                for (int c = 0; c < 2; ++c)
                    filters[(size_t) (2 * s + c)].processSamples (block.getWritePointer (c, start), k);
        }
    }

    void renderGain (juce::AudioBuffer<float>& block)
    {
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
    juce::ResamplingAudioSource resampler;
    std::array<juce::IIRFilter, 12> filters;
    float current = 1.0f;
    float left = 1.0f;
    bool flip = false;
    bool flipBalance = false;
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
    // Per-loop chain without stretch: loopMembers, ratio, balance ramping, sections, eq ramping.
    const auto ratio1 = both ({ false, false, true, 1.0, false, 0, false });
    const auto ratio15 = both ({ false, false, true, 1.5, false, 0, false });
    const auto balanceRamp = both ({ false, false, true, 1.5, true, 0, false });
    const auto goal12 = both ({ false, false, true, 1.5, true, 1, false });
    const auto low48 = both ({ false, false, true, 1.5, true, 4, false });
    const auto low72Ramp = both ({ false, false, true, 1.5, true, 6, true });
    const Scenario scenarios[] = {
        { "steady gain, events rarely due", steady.first, steady.second },
        { "gain ramping every block", ramping.first, ramping.second },
        { "ramping + one event per block", worst.first, worst.second },
        { "loop: ratio 1, bal steady, eq off", ratio1.first, ratio1.second },
        { "loop: ratio 1.5, bal steady, eq off", ratio15.first, ratio15.second },
        { "loop: 1.5, bal ramping, eq off", balanceRamp.first, balanceRamp.second },
        { "loop: 1.5, bal ramping, 12dB LP", goal12.first, goal12.second },
        { "loop: 1.5, bal ramping, 48dB LP", low48.first, low48.second },
        { "loop: 1.5, bal ramp, 72dB f ramp", low72Ramp.first, low72Ramp.second },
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
