/*
 * Sends blocks of ones through a gain stage, so that the samples coming out are the gain curve
 * itself. The tests write parameters by name, run blocks, then compare samples, the current gain
 * or the clipping flag with values worked out by hand. The source carries its gain from block to
 * block, so the order of calls matters. The last two tests check the decibel parameter and the
 * converter for its texts.
 */
#include "audiokit/core/GainAudioSource.h"
#include "audiokit/core/GainDbValueConverter.h"
#include "tests/controllable/ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tvnControllableAudio;

namespace
{
class GainSource : public ::testing::Test
{
protected:
    GainSource() : gain (new GainAudioSource()) {}

    void set (const char* name, double value) { gain->findParameter (name)->getValue()->setAsDouble (value); }
    bool clipping() { return gain->findParameter ("clipping")->getValue()->getAsBool(); }

    /** A block of ones (or of a peak value in its middle), multiplied by the source. */
    juce::AudioBuffer<float>& block (int length, float peak = 1.0f)
    {
        // The last argument lets the buffer keep its memory. This one buffer is reused, so a
        // reference from an earlier call shows the newest block.
        buffer.setSize (2, length, false, false, true);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, length);
        // The peak goes into channel 1 only, so the clipping test also shows that the second
        // channel is examined.
        buffer.setSample (1, length / 2, peak);
        gain->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        return buffer;
    }

    GainAudioSource::Ptr gain;
    juce::AudioBuffer<float> buffer;
};
} // namespace

TEST_F (GainSource, AChangeRampsOverTheRampLengthThenHoldsTheTarget)
{
    block (512); // settle at 1.0
    set ("gain", 0.5);
    auto& out = block (512);
    for (int i = 0; i < 50; ++i)
        ASSERT_NEAR (out.getSample (0, i), 1.0 - 0.5 * i / 50.0, 1e-6) << i;
    for (int i = 50; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.5f) << i;
    EXPECT_EQ (out.getSample (1, 100), 0.5f);
    EXPECT_EQ (gain->getCurrentGain(), 0.5);
}

TEST_F (GainSource, BlocksShorterThanTheRampApproachTheTargetByTheirFraction)
{
    set ("gain", 0.5);
    block (25);
    // 25 of the 50 ramp frames cover half the distance, from 1.0 to 0.75. The next block covers
    // half of what is left, from 0.75 to 0.625, so two half blocks do not reach the target.
    EXPECT_DOUBLE_EQ (gain->getCurrentGain(), 0.75);
    EXPECT_NEAR (buffer.getSample (0, 24), 1.0 - 0.25 * 24 / 25.0, 1e-6);
    block (25);
    EXPECT_DOUBLE_EQ (gain->getCurrentGain(), 0.625);
}

TEST_F (GainSource, AfterRestoreStateTheNextBlockTakesTheTargetAtOnce)
{
    set ("gain", 0.5);
    gain->restoreState();
    auto& out = block (64);
    EXPECT_EQ (out.getSample (0, 0), 0.5f);
    EXPECT_EQ (out.getSample (1, 63), 0.5f);
}

TEST_F (GainSource, AfterAGainAppliedAtOnceTheNextRampStartsFromIt)
{
    // Mid-ramp restore: the target is applied at once and the next ramp starts there.
    set ("gain", 0.5);
    block (25); // at 0.75 of the way
    gain->restoreState();
    block (25);
    set ("gain", 1.0);
    auto& afterRestore = block (64);
    EXPECT_NEAR (afterRestore.getSample (0, 0), 0.5, 1e-6);
    EXPECT_EQ (afterRestore.getSample (0, 63), 1.0f);

    // No ramp length: the change lands at once, and so starts the next ramp.
    gain->findParameter ("gainRamp")->getValue()->setAsInt (0);
    set ("gain", 0.25);
    EXPECT_EQ (block (16).getSample (0, 0), 0.25f);
    gain->findParameter ("gainRamp")->getValue()->setAsInt (50);
    set ("gain", 0.75);
    EXPECT_NEAR (block (64).getSample (0, 0), 0.25, 1e-6);

    // A cross-fade pre-render of the old state moves nothing.
    set ("gain", 0.5);
    gain->crossfadeRendering = true;
    EXPECT_EQ (block (16).getSample (0, 0), 0.5f);
    gain->crossfadeRendering = false;
    // The pre-render gave out 0.5, yet the gain kept for the next ramp is still the 0.75 reached
    // before it, so this ramp starts at 0.75.
    EXPECT_NEAR (block (64).getSample (0, 0), 0.75, 1e-6);
}

TEST_F (GainSource, ClippingIsFlaggedAtAPeakAboveOneAndReleasedAfterTheHoldTime)
{
    set ("detectClipping", 1.0);
    gain->findParameter ("clipReleaseSamples")->getValue()->setAsInt (1000);
    sonivo::test::RecordingListener listener;
    auto* flag = gain->findParameter ("clipping");
    flag->addListener (&listener, true);

    block (512, 1.0f);
    EXPECT_FALSE (clipping()); // exactly 1.0 is no clipping
    block (512, 1.5f);
    EXPECT_TRUE (clipping());
    block (512, 1.5f); // still clipping: the hold runs on regardless
    EXPECT_TRUE (clipping());
    // The hold counts from the block that raised the flag: 512 frames after the previous block is
    // short of 1000, 1024 after this one is past it. Had the second peak restarted the hold, the
    // flag would still be up.
    block (512, 1.0f);
    EXPECT_FALSE (clipping()); // reset after the second following block
    EXPECT_EQ (listener.count(), 2);
    flag->removeListener (&listener, true);

    set ("detectClipping", 0.0);
    block (512, 3.0f);
    EXPECT_FALSE (clipping());
}

TEST_F (GainSource, DecibelParameterMirrorsTheLinearGain)
{
    auto* db = gain->findParameter ("gainDb");
    ASSERT_NE (db, nullptr);
    set ("gain", 0.5);
    EXPECT_NEAR (db->getValue()->getAsDouble(), 20.0 * std::log10 (0.5), 1e-9);
    db->getValue()->setFromString ("-6.0dB");
    EXPECT_NEAR (gain->findParameter ("gain")->getValue()->getAsDouble(), std::pow (10.0, -6.0 / 20.0), 1e-9);
    EXPECT_EQ (db->getValue()->toString(), "-6.0dB");
    // The bounds are the linear ones seen in decibels: at most 2.0 (+6.02 dB).
    EXPECT_NEAR (db->getMaximum()->getAsDouble(), 20.0 * std::log10 (2.0), 1e-9);
    // 12 dB would be a linear gain of about 3.98, so the write is held to the bound of 2.0.
    db->getValue()->setAsDouble (12.0);
    EXPECT_DOUBLE_EQ (gain->findParameter ("gain")->getValue()->getAsDouble(), 2.0);
    db->getValue()->setAsDouble (-300.0);
    EXPECT_NEAR (gain->findParameter ("gain")->getValue()->getAsDouble(), 0.0, 1e-12);
    EXPECT_FALSE (gain->findParameter ("gain")->isTransient()); // the linear gain is saved
    EXPECT_TRUE (db->isTransient());
}

TEST (GainDbValueConverter, WritesAndReadsDecibelTexts)
{
    const GainDbValueConverter::Ptr converter (new GainDbValueConverter());
    // Below 10 dB in size one decimal is written, from 10 on none. That choice and the sign come
    // from the value before rounding: -9.96 keeps its decimal as -10.0dB and 0.04 keeps its plus,
    // while exact zero has no sign.
    const struct
    {
        double value;
        const char* text;
    } written[] = { { 3.46, "+3.5dB" }, { -12.3, "-12dB" }, { 0.0, "0.0dB" }, { 12.5, "+12dB" },
                    { 0.04, "+0.0dB" }, { -80.0, "-80dB" }, { 10.0, "+10dB" }, { -9.96, "-10.0dB" } };
    for (const auto& c : written)
    {
        SCOPED_TRACE (c.value);
        juce::String text;
        EXPECT_EQ (converter->doubleToText (c.value, text), 0);
        EXPECT_EQ (text, c.text);
    }
    const struct
    {
        const char* text;
        double value;
    } read[] = { { "-6.0dB", -6.0 }, { "  +3.5dB", 3.5 }, { "-12", -12.0 }, { "2.5 dB", 2.5 } };
    for (const auto& c : read)
    {
        SCOPED_TRACE (c.text);
        // The start value occurs in no row, so a converter that returns 0 without writing a result
        // is caught.
        double value = 99.0;
        EXPECT_EQ (converter->textToDouble (c.text, value), 0);
        EXPECT_DOUBLE_EQ (value, c.value);
    }
}
