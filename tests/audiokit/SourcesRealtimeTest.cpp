/*
 * Drives a looping chain of audio sources the way a playback callback does, to check what holds
 * while parameters move. LoopChain builds the chain over a short sine and renders blocks from it.
 * One test makes its changes between blocks on the rendering thread and counts allocations around
 * the render call alone. The other lets a second thread change parameters during rendering, with
 * atomics deciding when both sides may stop, and looks for non-finite samples.
 */
#include "audiokit/core/BlockSizeLimitingSource.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/sources/InterpolatedBalanceSource.h"
#include "audiokit/sources/ParamEqSource.h"
#include "audiokit/sources/SliceAwareResampler.h"
#include "tests/audiokit/AudioKitTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace tvnControllableAudio;

namespace
{
/** A loop chain without stretch: memory root, resampler, balance, equaliser, 128-frame
    limiter, on a timeline in fractions of the 4096-sample source. */
struct LoopChain
{
    static constexpr int length = 4096;

    // The resampler is missing from the initialiser list because it is built from two of the
    // memory source's parameters, and is made in the body once the root is in place.
    LoopChain()
        : samples (2, length), memory (new MemoryAudioSource()),
          chain (new AudioSourceChain (sonivo::test::makeStrategy())),
          balance (new InterpolatedBalanceSource()), eq (new ParamEqSource()),
          limiter (new BlockSizeLimitingSource())
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                samples.setSample (c, i, 0.5f * std::sin (0.05f * (float)i));
        memory->setBuffer (&samples, false);
        memory->findParameter ("sourceLooping")->getValue()->setAsBool (true);
        chain->setTimeline (sonivo::test::makeStrategy(),
                            new sonivo::test::FractionTimeline (length));
        chain->setRootAudioSource (memory.get(), false);
        resampler = new SliceAwareResampler (memory->findParameter ("nextReadPosition"),
                                             memory->findParameter ("totalLength"));
        chain->appendProvider (resampler.get());
        chain->appendProvider (balance.get());
        chain->appendProvider (eq.get());
        chain->appendProvider (limiter.get());
        limiter->setMaxBlockSize (128);
        // In timeline fractions, 0.125 of the 4096-sample source is a slice of 512 samples.
        resampler->setSliceLength (0.125);
        // Preparation comes after the chain is complete, and its 512 frames cover the largest
        // block the tests ask for.
        chain->getAudioSource()->prepareToPlay (512, 44100.0);
    }
    ~LoopChain() { memory->setBuffer (nullptr, false); }

    void render (juce::AudioBuffer<float>& buffer)
    {
        chain->getAudioSource()->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    }

    // Declared first and so destroyed last: the memory source was given a pointer to this buffer.
    juce::AudioBuffer<float> samples;
    MemoryAudioSource::Ptr memory;
    AudioSourceChain::Ptr chain;
    SliceAwareResampler::Ptr resampler;
    InterpolatedBalanceSource::Ptr balance;
    ParamEqSource::Ptr eq;
    BlockSizeLimitingSource::Ptr limiter;
};
} // namespace

TEST (SourcesRealtime, RampsTypeChangesAndRepeatsRenderWithoutAllocating)
{
    LoopChain loop;
    auto* balance = loop.balance->findParameter ("balance");
    auto* frequency = loop.eq->findParameter ("filterFrequency");
    auto* type = loop.eq->findParameter ("filterType");
    auto* slope = loop.eq->findParameter ("filterSlope");
    auto* ratio = loop.resampler->findParameter ("resamplingRatio");
    const double ratios[] = {1.5, 32.0, 0.25, 4.0}; // up to the largest: no block may grow a buffer

    const char* types[] = {"Low", "High", "Band", "Notch", "Off"};
    const char* slopes[] = {"12dB", "72dB", "36dB"};
    juce::AudioBuffer<float> buffer (2, 512);
    std::size_t allocations = 0;
    double energy = 0.0;
    for (int block = 0; block < 300; ++block)
    {
        // Changes are made between blocks (they may allocate on the changing thread).
        if (block % 7 == 0)
        {
            // Blocks 0, 14, 28 take the first value of each pair and blocks 7, 21, 35 the second,
            // so each round moves both parameters a long way.
            balance->getValue()->setAsDouble (block % 14 == 0 ? 0.8 : -0.6);
            frequency->getValue()->setAsDouble (block % 14 == 0 ? 200.0 : 12000.0);
        }
        if (block % 11 == 0)
        {
            // Five types against three slopes share no factor, so the 15 pairings have all come up
            // by block 154.
            type->getValue()->setFromString (types[(block / 11) % 5]);
            slope->getValue()->setFromString (slopes[(block / 11) % 3]);
        }
        if (block % 30 == 0)
            ratio->getValue()->setAsDouble (ratios[(block / 30) % 4]);
        if (block % 50 == 0)
            loop.eq->crossfadeRendering = !loop.eq->crossfadeRendering;
        // Started after the changes above and read before the level is measured, so only rendering
        // is counted.
        sonivo::test::AllocationCounter counter;
        loop.render (buffer);
        allocations += counter.count();
        energy += buffer.getRMSLevel (0, 0, 512);
    }
    EXPECT_EQ (allocations, 0u);
    // Guards against a silent chain passing the allocation check: a sum above 1 over 300 blocks
    // needs a mean level above about 0.0033.
    EXPECT_GT (energy, 1.0);
}

TEST (SourcesRealtime, ParametersChangeOnAnotherThreadWhileRendering)
{
    LoopChain loop;
    auto* balance = loop.balance->findParameter ("balance");
    auto* frequency = loop.eq->findParameter ("filterFrequency");
    auto* type = loop.eq->findParameter ("filterType");
    auto* slope = loop.eq->findParameter ("filterSlope");
    auto* ratio = loop.resampler->findParameter ("resamplingRatio");
    auto* mode = loop.resampler->findParameter ("resamplingMode");

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::atomic<int> changes{0};
    // A plain bool is enough: only the audio thread writes it, and it is read after the join.
    bool finite = true;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            // Renders until the other thread has changed everything many times over.
            while (blocks.load() < 3000 || changes.load() < 300)
            {
                loop.render (buffer);
                finite = finite && std::isfinite (buffer.getSample (0, 127)) &&
                         std::isfinite (buffer.getSample (1, 64));
                ++blocks;
            }
            done = true;
        });
    const char* types[] = {"Low", "High", "Band", "Notch", "Off"};
    const char* slopes[] = {"12dB", "24dB", "48dB", "72dB"};
    // The value patterns repeat together every 60 rounds, the least common multiple of 5, 4, 3 and
    // 2, so 300 rounds go through them five times.
    for (int i = 0; !done.load(); ++i)
    {
        type->getValue()->setFromString (types[i % 5]);
        slope->getValue()->setFromString (slopes[i % 4]);
        frequency->getValue()->setAsDouble (i % 2 == 0 ? 300.0 : 9000.0);
        balance->getValue()->setAsDouble (i % 3 == 0 ? -0.5 : 0.5);
        ratio->getValue()->setAsDouble (i % 4 == 0 ? 1.0 : 1.5);
        mode->getValue()->setAsInt (i % 3);
        // Counted after the last setter, so each count stands for a complete round of changes.
        ++changes;
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    audio.join();
    EXPECT_GE (blocks.load(), 3000);
    EXPECT_GE (changes.load(), 300);
    EXPECT_TRUE (finite);
}
