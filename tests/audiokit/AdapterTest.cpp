/*
 * Checks the adapters between a host's audio blocks and the sources behind them, and a converter
 * that writes a tempo as text. The sources under the adapters log how they are pulled and produce
 * samples that follow from the frame count or the channel number, so a lost, repeated or misplaced
 * frame shows up in the output. The rate converter is compared with JUCE's own resampler and with
 * itself under another block split. Where allocations are counted, the sources log only into
 * storage reserved beforehand.
 */
#include "audiokit/core/BlockSizeLimitingSource.h"
#include "audiokit/core/OutputBpmConverter.h"
#include "audiokit/core/SampleRateConverter.h"
#include "tests/audiokit/AudioKitTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tvnControllableAudio;
using sonivo::test::RampSource;

TEST (BlockSizeLimitingSource, PullsTheInputInContiguousPiecesOfAtMostTheLimit)
{
    // Each row lists the pulls one request must cause. With a limit of 128, a request of 300
    // becomes 128, 128 and a rest of 44; an exact multiple such as 256 must not leave an empty
    // last pull.
    const struct
    {
        int request;
        int limit;
        std::vector<std::pair<int, int>> pulls; // start offset in the request, length
    } cases[] = {
        { 300, 128, { { 0, 128 }, { 128, 128 }, { 256, 44 } } },
        { 128, 128, { { 0, 128 } } },
        { 256, 128, { { 0, 128 }, { 128, 128 } } },
        { 300, 0, { { 0, 300 } } }, // 0 switches the limit off
        { 5, 2, { { 0, 2 }, { 2, 2 }, { 4, 1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.request) + " / " + juce::String (c.limit));
        RampSource ramp;
        BlockSizeLimitingSource::Ptr limiter (new BlockSizeLimitingSource());
        AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
        chain->setRootAudioSource (&ramp, false);
        chain->appendProvider (limiter.get());
        limiter->setMaxBlockSize (c.limit);

        juce::AudioBuffer<float> buffer (2, 400);
        // The block starts at frame 10, not 0, so that the test also shows the pieces keeping the
        // caller's offset: the second pull of 300 / 128 must start at 138.
        chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 10, c.request));
        ASSERT_EQ (ramp.pulls.size(), c.pulls.size());
        for (std::size_t i = 0; i < c.pulls.size(); ++i)
        {
            EXPECT_EQ (ramp.pulls[i].startSample, 10 + c.pulls[i].first);
            EXPECT_EQ (ramp.pulls[i].numSamples, c.pulls[i].second);
        }
        // The ramp is new for each case and counts from 0, so the last frame of the request holds
        // request - 1 only if the pieces joined without a gap or an overlap. For 300 that is frame
        // 309 holding 299.
        EXPECT_EQ (buffer.getSample (1, 10 + c.request - 1), (float) (c.request - 1));
        EXPECT_FALSE (limiter->hasControllable());
    }
}

// When both rates are 44100 the converter passes the caller's block on: one pull with the same
// start, 7, and the same length. The ramp value 300 at frame 307 shows that no delay was added.
TEST (SampleRateConverter, AtTheInternalRateTheInputRendersEveryBlockItself)
{
    RampSource ramp;
    SampleRateConverter converter (&ramp, 2);
    converter.prepareToPlay (512, 44100.0);
    EXPECT_TRUE (converter.isBypassed());
    juce::AudioBuffer<float> buffer (2, 600);
    converter.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 7, 512));
    ASSERT_EQ (ramp.pulls.size(), 1u);
    EXPECT_EQ (ramp.pulls[0].startSample, 7);
    EXPECT_EQ (ramp.pulls[0].numSamples, 512);
    EXPECT_EQ (buffer.getSample (0, 7 + 300), 300.0f);
}

// The ratio is 44100 / 48000 = 0.91875 input frames per output frame, so a host block of 512 needs
// 470.4 input frames and the input is prepared for 470, at its own rate of 44100.
TEST (SampleRateConverter, AtAHostRateOf48kHzTheInputIsPreparedForTheScaledBlockAndNothingAllocates)
{
    RampSource ramp;
    SampleRateConverter converter (&ramp, 2);
    converter.prepareToPlay (512, 48000.0);
    EXPECT_FALSE (converter.isBypassed());
    EXPECT_DOUBLE_EQ (converter.getResamplingRatio(), 0.91875);
    EXPECT_EQ (ramp.preparedBlock, 470);
    EXPECT_DOUBLE_EQ (ramp.preparedRate, 44100.0);

    juce::AudioBuffer<float> buffer (2, 512);
    std::size_t allocations = 0;
    {
        sonivo::test::AllocationCounter counter;
        for (int i = 0; i < 20; ++i)
            converter.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        // The count is taken while the counter is alive and checked after its scope, which keeps
        // the allocations of the test macros out of it.
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    // 20 host blocks of 512 need about 20 * 470 input samples.
    EXPECT_NEAR (ramp.produced, 20 * 470, 40);
    // A ramp stays a ramp at the input rate: output steps are about 0.91875.
    EXPECT_NEAR (buffer.getSample (0, 301) - buffer.getSample (0, 300), 0.91875, 0.01);
}

namespace
{
/** A fixed stereo signal (two sines and a little noise), the same frames however it is pulled. */
class TestSignal : public juce::AudioSource
{
public:
    void prepareToPlay (int, double) override {}
    void releaseResources () override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // Each sample depends only on its frame number, counted across pulls, so two instances
        // pulled in different block sizes still give the same stream. The channel number shifts
        // the first sine's phase, which makes swapped channels visible.
        for (int i = 0; i < info.numSamples; ++i)
        {
            const double t = (double)(produced + i);
            const float noise = (float)((produced + i) * 7919 % 1000) / 1000.0f - 0.5f;
            for (int c = 0; c < info.buffer->getNumChannels (); ++c)
                info.buffer->setSample (c, info.startSample + i,
                                        0.4f * (float)std::sin (0.031 * t + c) +
                                            0.3f * (float)std::sin (1.9 * t) + 0.1f * noise);
        }
        produced += info.numSamples;
    }

    int produced = 0;
};
} // namespace

TEST (SampleRateConverter, GivesTheFrameworkResamplersAudioAtHostRatesAboveAndBelowTheInternalRate)
{
    // The ratios run from 2 input frames per output frame at 22050 down to about 0.46 at 96000, so
    // both directions of conversion are covered.
    for (double rate : {22050.0, 32000.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        // Each resampler needs its own signal, because they read different amounts ahead and a
        // shared frame count would mix their streams.
        TestSignal signal, framework;
        SampleRateConverter converter (&signal, 2);
        juce::ResamplingAudioSource reference (&framework, false, 2);
        converter.prepareToPlay (512, rate);
        // The ratio must be set before preparing, since JUCE's resampler sizes its buffer and
        // prepares its input from the ratio it has at that moment.
        reference.setResamplingRatio (44100.0 / rate);
        reference.prepareToPlay (512, rate);
        juce::AudioBuffer<float> ours (2, 512), theirs (2, 512);
        for (int block = 0; block < 40; ++block)
        {
            converter.getNextAudioBlock (juce::AudioSourceChannelInfo (ours));
            reference.getNextAudioBlock (juce::AudioSourceChannelInfo (theirs));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (ours.getSample (c, i), theirs.getSample (c, i))
                        << "block " << block << ", frame " << i;
        }
        // Never more input than its output reads: the framework's resampler holds three
        // frames more.
        EXPECT_LE (signal.produced, (int)std::floor (40 * 512 * 44100.0 / rate) + 2);
    }
}

TEST (SampleRateConverter, ABlockSplitInTwoPullsOnlyTheInputTheFirstPartReadsAndSoundsTheSame)
{
    // At 48 kHz output frame m lies m x 0.91875 input frames in and reads the input frame
    // before that point and the one after it.
    for (int split : {1, 100, 301, 511})
    {
        SCOPED_TRACE (split);
        TestSignal whole, parts;
        SampleRateConverter one (&whole, 2), two (&parts, 2);
        one.prepareToPlay (512, 48000.0);
        two.prepareToPlay (512, 48000.0);
        juce::AudioBuffer<float> a (2, 512), b (2, 512);
        for (int block = 0; block < 3; ++block)
        {
            one.getNextAudioBlock (juce::AudioSourceChannelInfo (a));
            // The first two blocks are rendered whole by both converters, so the split falls into
            // a running stream with a fractional read position and not at its start.
            if (block < 2)
            {
                two.getNextAudioBlock (juce::AudioSourceChannelInfo (b));
                continue;
            }
            two.getNextAudioBlock (juce::AudioSourceChannelInfo (&b, 0, split));
            // Position in the input of the last output frame rendered so far. With a split of 1
            // that is frame 1024, at 940.8: it reads input frames 940 and 941, so 942 frames have
            // been pulled, which is the floor plus 2.
            const double lastRead = (2 * 512 + split - 1) * 0.91875;
            EXPECT_EQ (parts.produced, (int)std::floor (lastRead) + 2);
            two.getNextAudioBlock (juce::AudioSourceChannelInfo (&b, split, 512 - split));
        }
        // Both buffers are overwritten by every block, so this compares the third block, the one
        // that was split.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "frame " << i;
    }
}

namespace
{
/** Channel c of every frame holds c + 1, and each pull records how many channels it saw. */
class ChannelNumberSource : public juce::AudioSource
{
public:
    void prepareToPlay (int, double) override {}
    void releaseResources () override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // Logs only while there is room, because growing the vector would count as an allocation
        // in the measured render.
        if (seen.size () < seen.capacity ())
            seen.push_back (info.buffer->getNumChannels ());
        for (int c = 0; c < info.buffer->getNumChannels (); ++c)
            juce::FloatVectorOperations::fill (info.buffer->getWritePointer (c, info.startSample),
                                               (float)(c + 1), info.numSamples);
    }

    // Starts with 256 zeros, not empty. A test has to clear it first, which drops the zeros but
    // keeps the capacity that the logging relies on.
    std::vector<int> seen = std::vector<int> (256);
};
} // namespace

TEST (SampleRateConverter, TheInputRendersWithTheChannelsOfTheBlockItFills)
{
    // An engine converter made for 32 channels, in a host that gives it 2, all 32, or 4; the
    // input (the mixer, which sends a bus the block lacks to the first pair) must see the
    // host's count at every rate, and a count that grows starts its new channels from silence.
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        ChannelNumberSource source;
        source.seen.clear ();
        SampleRateConverter converter (&source, 32);
        converter.prepareToPlay (512, rate);
        juce::AudioBuffer<float> two (2, 512), all (32, 512), four (4, 512);
        std::size_t allocations = 0;
        // The order matters: it repeats a count, grows from 2 to 32, shrinks to 4 and 2, then
        // grows again, so channels come back into use after blocks that did not have them.
        for (auto* block : {&two, &two, &all, &all, &four, &two, &all, &all})
        {
            SCOPED_TRACE (block->getNumChannels ());
            const auto pulled = source.seen.size ();
            {
                sonivo::test::AllocationCounter counter;
                converter.getNextAudioBlock (juce::AudioSourceChannelInfo (*block));
                allocations += counter.count ();
            }
            // Without this check a block that pulled nothing, or a full log, would let the loop
            // below pass without comparing anything.
            ASSERT_GT (source.seen.size (), pulled);
            for (auto i = pulled; i < source.seen.size (); ++i)
                EXPECT_EQ (source.seen[i], block->getNumChannels ());
            // Each channel ends its block at its own level, whatever it held before.
            for (int c = 0; c < block->getNumChannels (); ++c)
                EXPECT_NEAR (block->getSample (c, 511), (float)(c + 1), 1e-3f * (float)(c + 1));
        }
        EXPECT_EQ (allocations, 0u);
    }
}

// The value is rounded to one decimal place before a zero is dropped, so 99.96 becomes 100.0 and
// is written as "100", while 97.5 keeps its digit.
TEST (OutputBpmConverter, WritesOneDecimalPlaceWithoutATrailingZero)
{
    const OutputBpmConverter::Ptr converter (new OutputBpmConverter());
    const struct
    {
        double bpm;
        const char* text;
    } cases[] = { { 120.0, "120" }, { 97.5, "97.5" }, { 140.5, "140.5" }, { 140.0, "140" }, { 99.96, "100" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        juce::String text;
        EXPECT_EQ (converter->doubleToText (c.bpm, text), 0);
        EXPECT_EQ (text, c.text);
    }
}
