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
        chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 10, c.request));
        ASSERT_EQ (ramp.pulls.size(), c.pulls.size());
        for (std::size_t i = 0; i < c.pulls.size(); ++i)
        {
            EXPECT_EQ (ramp.pulls[i].startSample, 10 + c.pulls[i].first);
            EXPECT_EQ (ramp.pulls[i].numSamples, c.pulls[i].second);
        }
        EXPECT_EQ (buffer.getSample (1, 10 + c.request - 1), (float) (c.request - 1));
        EXPECT_FALSE (limiter->hasControllable());
    }
}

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
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    // 20 host blocks of 512 need about 20 * 470 input samples.
    EXPECT_NEAR (ramp.produced, 20 * 470, 40);
    // A ramp stays a ramp at the input rate: output steps are about 0.91875.
    EXPECT_NEAR (buffer.getSample (0, 301) - buffer.getSample (0, 300), 0.91875, 0.01);
}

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
