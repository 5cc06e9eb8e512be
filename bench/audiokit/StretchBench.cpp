// The stretch source and the event cross-fade chain, 128-frame stereo blocks at 44.1 kHz.
//
// 1. Per mode: the stretch source pulling a looping memory source through a chain, against
//    the bare engine (created and driven directly) fed from the same material, stretch 1.25
//    and +3 semitones. Rounds of the two alternate so that a loaded machine hits both alike;
//    the median round is printed, with the worst block and the overhead of the source.
// 2. The cross-fade chain: the cost of a block in which an event fires (pre-render, fade,
//    mix) against a block without one.

#include "audiokit/core/AudioEvent.h"
#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/stretch/DurmixAudioSource.h"
#include "audiokit/stretch/EventCrossfadeAudioChain.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch1/CDurmixProIf.h"
#include "tests/support/AllocationCounter.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using namespace tvnControllableAudio;
using Clock = std::chrono::steady_clock;

constexpr int blockSize = 128;
constexpr int blocksPerRound = 1000;
constexpr int rounds = 7;
// Time one block may take before real-time playback falls behind: 1.0e6 * 128 / 44100, about 2902
// µs.
constexpr double budgetMicros = 1.0e6 * blockSize / 44100.0;
constexpr float stretch = 1.25f;
// Three semitones up as a frequency ratio, about 1.189. It is const rather than constexpr because
// std::pow is not portably usable in a constant expression.
const float pitch = std::pow (2.0f, 3.0f / 12.0f);

// Four seconds of stereo sine, 176400 frames per channel, peaking at 0.4. The second channel runs
// at 1.1 times the frequency of the first, so the two never carry the same signal throughout.
juce::AudioBuffer<float> material()
{
    juce::AudioBuffer<float> b (2, 4 * 44100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, 0.4f * std::sin (0.013f * (float) i * (1.0f + 0.1f * (float) c)));
    return b;
}

struct Timing
{
    double meanMicros = 0.0;
    double worstMicros = 0.0;
    // Total over the round's blocks, not a figure per block.
    std::size_t allocations = 0;
};

// Times each call on its own, so the worst block survives beside the mean. Whatever the callable
// does is part of the figure, so set-up that should not count belongs outside it.
template <typename RenderBlock>
Timing timeRound (RenderBlock&& renderBlock)
{
    Timing t;
    // Constructed before the loop and read after it, so one count spans all 1000 blocks.
    sonivo::test::AllocationCounter counter;
    double total = 0.0;
    for (int b = 0; b < blocksPerRound; ++b)
    {
        const auto start = Clock::now();
        renderBlock (b);
        const double micros = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
        total += micros;
        t.worstMicros = std::max (t.worstMicros, micros);
    }
    t.meanMicros = total / blocksPerRound;
    t.allocations = counter.count();
    return t;
}

// Sorts its own copy by mean and returns one whole round: the worst block and allocation count
// printed later belong to that round and are not medians themselves. With 7 rounds the index is 3;
// an even count would give the upper of the middle two. The vector must not be empty.
Timing median (std::vector<Timing> v)
{
    std::sort (v.begin(), v.end(), [] (const Timing& a, const Timing& b) { return a.meanMicros < b.meanMicros; });
    return v[v.size() / 2];
}

/** The engine driven directly, reading its input from the material in a loop. */
class BareEngine
{
public:
    // Keeps a reference to the source buffer, which must outlive this object. The input scratch
    // holds 65536 frames per channel, the most that one render call may gather.
    BareEngine (int mode, const juce::AudioBuffer<float>& source) : material (source), input (2, 1 << 16)
    {
        float p = pitch;
        // Modes from 10 up select the V3 engine, which gets the mode less 10 (11 becomes 1); lower
        // values go to the other engine unchanged. Exactly one of the two pointers is passed to a
        // create call, and the later null checks rely on that.
        if (mode >= 10)
        {
            CDurmixProV3If::CreateInstance (&v3, blockSize, 2, mode - 10, 44100.0f, 0.1f);
            v3->setFormantFactor (1.0f);
            v3->setPitchRefStretchFactor (&p, false, stretch);
        }
        else
        {
            CDurmixProIf::CreateInstance (&v1, blockSize, 2, mode, 44100.0f);
            v1->setFormantFactor (1.0f);
            v1->setPitchRefStretchFactor (&p, false, stretch);
        }
    }
    ~BareEngine()
    {
        if (v1 != nullptr)
            CDurmixProIf::DestroyInstance (&v1);
        if (v3 != nullptr)
            CDurmixProV3If::DestroyInstance (v3);
    }

    // Asks the engine how many input frames the next 128 output frames take, gathers them from the
    // looping material, then processes them in one call.
    void render (juce::AudioBuffer<float>& out)
    {
        const int needed = v1 != nullptr ? v1->getFramesNeeded (blockSize) : v3->getFramesNeeded (blockSize);
        for (int c = 0; c < 2; ++c)
        {
            // Both channels start from the same member position, which moves only after the loop;
            // advancing it inside would shift the second channel against the first.
            int done = 0, pos = position;
            while (done < needed)
            {
                // Stops each copy at the end of the material. With 160 frames needed at position
                // 176300, the first pass copies 100, the position wraps to 0, and the second
                // copies 60.
                const int n = std::min (needed - done, material.getNumSamples() - pos);
                input.copyFrom (c, done, material, c, pos, n);
                done += n;
                pos = (pos + n) % material.getNumSamples();
            }
        }
        position = (position + needed) % material.getNumSamples();
        float* in[2] = { input.getWritePointer (0), input.getWritePointer (1) };
        float* o[2] = { out.getWritePointer (0), out.getWritePointer (1) };
        if (v1 != nullptr)
            v1->process (in, needed, o);
        else
            v3->process (in, needed, o);
    }

private:
    const juce::AudioBuffer<float>& material;
    juce::AudioBuffer<float> input;
    int position = 0;
    CDurmixProIf* v1 = nullptr;
    CDurmixProV3If* v3 = nullptr;
};

void benchStretchSource (const juce::AudioBuffer<float>& loop)
{
    std::printf ("Stretch source against the bare engine (stretch 1.25, +3 semitones), median of %d rounds of %d blocks\n",
                 rounds, blocksPerRound);
    std::printf ("%-14s %12s %12s %10s %14s %12s\n", "mode", "source µs", "engine µs", "overhead", "worst µs/budget", "allocations");
    // The name sets the source's mode parameter and the number picks the bare engine's mode, so
    // each pair must mean the same mode or the overhead compares different work.
    const struct
    {
        const char* name;
        int mode;
    } modes[] = { { "Pro V3", 10 }, { "Efficient V3", 11 }, { "Pro", 0 }, { "Efficient", 2 }, { "Transient", 1 } };

    for (const auto& m : modes)
    {
        // Declared before the objects that use it, so it is destroyed after these local references
        // to them are released.
        juce::AudioBuffer<float> buffer (loop);
        MemoryAudioSource::Ptr memory (new MemoryAudioSource());
        memory->setBuffer (&buffer, false);
        DurmixAudioSource::Ptr source (new DurmixAudioSource (true));
        AudioSourceChain::Ptr chain (new AudioSourceChain (new tvnControllableLib::ForwardToFirstStrategy()));
        chain->setRootAudioSource (memory.get(), false);
        chain->appendProvider (source.get());
        source->findParameter ("durmixProcMode")->getValue()->setFromString (m.name);
        source->findParameter ("stretchFactor")->getValue()->setAsDouble (stretch);
        source->findParameter ("pitchFactor")->getValue()->setAsDouble (pitch);
        chain->prepareToPlay (blockSize, 44100.0);
        BareEngine bare (m.mode, loop);

        // Allocated outside the timed calls and shared by both sides.
        juce::AudioBuffer<float> out (2, blockSize);
        std::vector<Timing> sourceRounds, engineRounds;
        // Neither side is reset between rounds, so start-up cost falls in the first round, where
        // the median can discard it.
        for (int r = 0; r < rounds; ++r)
        {
            sourceRounds.push_back (timeRound ([&] (int) { chain->getNextAudioBlock (juce::AudioSourceChannelInfo (out)); }));
            engineRounds.push_back (timeRound ([&] (int) { bare.render (out); }));
        }
        const auto s = median (sourceRounds);
        const auto e = median (engineRounds);
        // Overhead is relative to the engine: 110 µs against 100 µs prints 10.0%, and a negative
        // value means the source was faster. A worst figure of 1.000 would be a block using its
        // whole budget.
        std::printf ("%-14s %12.2f %12.2f %9.1f%% %14.3f %12zu\n", m.name, s.meanMicros, e.meanMicros,
                     100.0 * (s.meanMicros / e.meanMicros - 1.0), s.worstMicros / budgetMicros, s.allocations);
    }
}

class BenchChain : public EventCrossfadeAudioChain
{
public:
    BenchChain() : EventCrossfadeAudioChain (new tvnControllableLib::ForwardToFirstStrategy()) {}
};

class Jump : public AbstractAudioEvent
{
public:
    explicit Jump (MemoryAudioSource& s) : AbstractAudioEvent (0), source (s) {}
    juce::String describe() override { return "Jump"; }
    // Wraps at 100000, below the 176400 frames of the material, so the target stays inside the
    // buffer: 95000 goes to 2919.
    void perform() override { source.setNextReadPosition ((source.getNextReadPosition() + 7919) % 100000); }
    MemoryAudioSource& source;
};

void benchCrossfade (const juce::AudioBuffer<float>& loop)
{
    juce::AudioBuffer<float> buffer (loop);
    MemoryAudioSource::Ptr memory (new MemoryAudioSource());
    memory->setBuffer (&buffer, false);
    juce::ReferenceCountedObjectPtr<BenchChain> chain (new BenchChain());
    chain->setRootAudioSource (memory.get(), false);
    chain->prepareToPlay (blockSize, 44100.0);
    AbstractAudioEvent::Ptr jump (new Jump (*memory));
    chain->addEvent (jump.get());
    jump->setActive (false);

    juce::AudioBuffer<float> out (2, blockSize);
    std::vector<Timing> quiet, eventful;
    for (int r = 0; r < rounds; ++r)
    {
        // Both kinds of round use the same chain and event; only the active flag and the event's
        // time differ.
        jump->setActive (false);
        quiet.push_back (timeRound ([&] (int) { chain->getNextAudioBlock (juce::AudioSourceChannelInfo (out)); }));
        jump->setActive (true);
        eventful.push_back (timeRound ([&] (int) {
            // Set again before every block, so one event object serves the whole round. An offset
            // of 32 is less than the block size, placing the event inside the coming block instead
            // of on its edge. The call is timed along with the block.
            jump->setTime (chain->getTimeline()->getPosition() + 32);
            chain->getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        }));
    }
    // The ratio printed below divides whole-block means: 12 µs against 4 µs gives 3.0x.
    const auto q = median (quiet);
    const auto e = median (eventful);
    std::printf ("\nCross-fade chain (memory root, fade 128), median of %d rounds of %d blocks\n", rounds, blocksPerRound);
    std::printf ("%-22s %10.2f µs  worst %8.2f µs  allocations %zu\n", "block without event", q.meanMicros, q.worstMicros, q.allocations);
    std::printf ("%-22s %10.2f µs  worst %8.2f µs  allocations %zu  (%.1fx)\n", "block with an event", e.meanMicros, e.worstMicros,
                 e.allocations, e.meanMicros / q.meanMicros);
}
} // namespace

int main()
{
    // Controllables are torn down under the message manager's lock.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Outlives both benchmarks; the bare engine reads it by reference, while the memory sources
    // play from copies.
    const auto loop = material();
    benchStretchSource (loop);
    benchCrossfade (loop);
    std::printf ("\nFigures from a shared, loaded machine: compare ratios within one run, not across runs.\n");
    return 0;
}
