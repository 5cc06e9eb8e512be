#include "tests/engine/EngineCoreTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sonivo::test;

namespace
{
/** A stereo sine of the given frequency at amplitude 0.5, a whole number of periods long. */
std::unique_ptr<juce::AudioBuffer<float>> makeLoopSine (double frequency, int frames = 44100)
{
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            buffer->setSample (c, i,
                               0.5f * (float)std::sin (2.0 * juce::MathConstants<double>::pi *
                                                       frequency * i / 44100.0));
    return buffer;
}

double channelRms (const juce::AudioBuffer<float>& b, int channel, int start, int frames)
{
    return b.getRMSLevel (channel, start, frames);
}

/** An engine whose loops play buffers of the test's choosing; loops are rendered directly. */
struct LoopRenderFixture : EngineFixture
{
    LoopRenderFixture () : EngineFixture (false, 0)
    {
        setBpm (120.0, 120.0);
        pumpMessagesFor (20);
    }
    ~LoopRenderFixture ()
    {
        for (auto* loop : preparedLoops)
            loop->releaseResources ();
    }
    SonivoLoop& play (int index, juce::AudioBuffer<float>& buffer)
    {
        auto* loop = engine->getLoop (index);
        loop->getSampleSource ().setBuffer (&buffer, false);
        loop->prepareToPlay (block.getNumSamples (), 44100.0);
        preparedLoops.add (loop);
        // Unity gain instead of the default -3 dB, so the output level is the sample's.
        loopParam (index, "gain.xyMode")->getValue ()->setAsDouble (1.0);
        setPlaying (index, true);
        return *loop;
    }
    tvnControllableAPI::Parameter* loopParam (int index, const juce::String& name)
    {
        return engine->getLoop (index)->getControllable ()->findParameter (name);
    }
    /** Renders n blocks of the loop; the last one stays in block. */
    void render (SonivoLoop& loop, int n)
    {
        for (int i = 0; i < n; ++i)
            loop.getNextAudioBlock (
                juce::AudioSourceChannelInfo (&block, 0, block.getNumSamples ()));
    }

    juce::AudioBuffer<float> block{2, 512};
    juce::Array<SonivoLoop*> preparedLoops;
};

/** Switches its loop off when it fires, as an end event of a one-shot does. */
class StopLoopEvent : public tvnControllableAudio::AbstractAudioEvent
{
public:
    explicit StopLoopEvent (SonivoLoop& l) : AbstractAudioEvent (3), loop (l) {}
    juce::String describe () override { return "stop"; }
    void perform () override { loop.getPlayingParameter ()->getValue ()->setAsBool (false); }

private:
    SonivoLoop& loop;
};
} // namespace

TEST (LoopChain, GainThenBalanceThenFilterShapeTheSample)
{
    LoopRenderFixture f;
    auto low = makeLoopSine (200.0);
    auto high = makeLoopSine (5000.0);

    // Loop 0 is the reference; 1 halves the gain; 2 pans hard left; 3 and 4 low-pass at 1 kHz.
    auto& reference = f.play (0, *high);
    auto& halved = f.play (1, *high);
    auto& panned = f.play (2, *high);
    auto& filteredHigh = f.play (3, *high);
    auto& filteredLow = f.play (4, *low);
    auto& unfilteredLow = f.play (5, *low);
    f.loopParam (1, "gain.xyMode")->getValue ()->setAsDouble (0.5);
    f.loopParam (2, "balance")->getValue ()->setAsDouble (-1.0);
    for (int i : {3, 4})
    {
        f.loopParam (i, "filterType")->getValue ()->setFromString ("Low");
        f.loopParam (i, "filterFrequency")->getValue ()->setAsDouble (1000.0);
    }

    // Past the smoothing of balance (1200 frames) and filter frequency (1024 frames).
    auto measure = [&] (SonivoLoop& loop, int channel)
    {
        f.render (loop, 8);
        return channelRms (f.block, channel, 0, 512);
    };
    const double full = measure (reference, 0);
    ASSERT_NEAR (full, 0.5 / std::sqrt (2.0), 0.02);
    EXPECT_NEAR (measure (halved, 0) / full, 0.5, 0.01);
    EXPECT_NEAR (measure (halved, 1) / full, 0.5, 0.01);

    EXPECT_NEAR (measure (panned, 0) / full, 1.0, 0.01);
    EXPECT_LT (channelRms (f.block, 1, 0, 512), 1e-6);

    const double stopBand = measure (filteredHigh, 0) / full;
    EXPECT_LT (20.0 * std::log10 (stopBand), -40.0);
    const double passBand = measure (filteredLow, 0) / measure (unfilteredLow, 0);
    EXPECT_GT (20.0 * std::log10 (passBand), -3.0);
}

TEST (LoopChain, ALoopOverTheWholeSampleRepeatsSeamlesslyThroughItsFilter)
{
    // A 441 Hz sine of exactly 441 periods through a low-pass: once the filter has settled,
    // every frame equals the one a period (100 frames) earlier, across the sample end too.
    // A cross-fade at the wrap would restart the filter and fade the same audio in again.
    LoopRenderFixture f;
    auto sine = makeLoopSine (441.0);
    auto& loop = f.play (0, *sine);
    f.loopParam (0, "filterType")->getValue ()->setFromString ("Low");
    f.loopParam (0, "filterFrequency")->getValue ()->setAsDouble (1000.0);

    // 64-frame blocks from the loop start to 1024 frames past its second wrap.
    constexpr int frames = 64, length = 44100, total = 2 * length + 1024;
    juce::AudioBuffer<float> out (2, total + frames);
    for (int done = 0; done < total; done += frames)
    {
        loop.getNextAudioBlock (juce::AudioSourceChannelInfo (&f.block, 0, frames));
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, done, f.block, c, 0, frames);
    }
    ASSERT_GT (out.getRMSLevel (0, length - 4096, 4096), 0.1);
    for (const int wrap : { length, 2 * length })
        for (int i = wrap - 200; i < wrap + 1024; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR (out.getSample (c, i), out.getSample (c, i - 100), 1.0e-4)
                    << "frame " << i << " channel " << c;
}

TEST (LoopChain, AFifthLoopCannotSwitchIntonixOnWithALimitOfFour)
{
    LoopRenderFixture f;
    auto* settings = SonivoSettings::getInstance ();
    const int previousLimit = settings->maxIntonixInstanceCount.value.get ();
    settings->maxIntonixInstanceCount.value.set (4);

    for (int i = 0; i < 5; ++i)
    {
        f.loopParam (i, "intonix.isEnabled")->getValue ()->setAsBool (true);
        pumpMessagesFor (50);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (f.loopParam (i, "intonix.isEnabled")->getValue ()->getAsBool ()) << i;
    EXPECT_FALSE (f.loopParam (4, "intonix.isEnabled")->getValue ()->getAsBool ());
    EXPECT_TRUE (
        f.loopParam (4, "intonix.wasDisabledDueToInstanceLimit")->getValue ()->getAsBool ());

    // Freeing a place lets the next loop switch on.
    f.loopParam (0, "intonix.isEnabled")->getValue ()->setAsBool (false);
    pumpMessagesFor (50);
    f.loopParam (5, "intonix.isEnabled")->getValue ()->setAsBool (true);
    pumpMessagesFor (50);
    EXPECT_TRUE (f.loopParam (5, "intonix.isEnabled")->getValue ()->getAsBool ());

    for (int i = 0; i < 6; ++i)
        f.loopParam (i, "intonix.isEnabled")->getValue ()->setAsBool (false);
    pumpMessagesFor (50);
    settings->maxIntonixInstanceCount.value.set (previousLimit);
}

TEST (LoopMemory, SizeIsRaisedToAPowerOfTwo)
{
    LoopRenderFixture f;
    EXPECT_EQ (f.engine->getLoop (0)->getMemorySize (), 32768);
    EXPECT_EQ (f.engine->getLoop (71)->getMemorySize (), 32768);
}

TEST (LoopMemory, RewindSourceWrapsIntoTheSampleAndTakesTheFramesOffTheCount)
{
    LoopRenderFixture f;
    auto tone = makeLoopSine (441.0, 1000);
    auto& loop = f.play (0, *tone);
    auto* position = f.loopParam (0, "nextReadPosition");
    auto* played = f.loopParam (0, "samplesPlayedInLoop");

    struct Case
    {
        int position, frames, expected;
    };
    for (const auto& c :
         {Case{100, 50, 50}, Case{100, 150, 950}, Case{100, 2350, 750}, Case{0, 1000, 0},
          Case{999, 1, 998}, Case{100, 0, 100}, Case{100, -5, 100}})
    {
        SCOPED_TRACE (juce::String (c.position) + " - " + juce::String (c.frames));
        position->getValue ()->setAsInt (c.position);
        const int before = played->getValue ()->getAsInt ();
        loop.rewindSource (c.frames);
        EXPECT_EQ (position->getValue ()->getAsInt (), c.expected);
        EXPECT_EQ (played->getValue ()->getAsInt (), before - (c.frames >= 1 ? c.frames : 0));
    }

    // Without a sample there is nothing to step back in.
    f.engine->getLoop (1)->rewindSource (64);
    EXPECT_EQ (f.loopParam (1, "samplesPlayedInLoop")->getValue ()->getAsInt (), 0);
}

TEST (LoopMemory, PlayedFramesAreCountedAndGoBackByTheDiscardedOnes)
{
    LoopRenderFixture f;
    auto tone = makeLoopSine (441.0, 3000);
    auto& loop = f.play (0, *tone);
    auto* position = f.loopParam (0, "nextReadPosition");
    auto* played = f.loopParam (0, "samplesPlayedInLoop");

    f.render (loop, 5);
    EXPECT_EQ (played->getValue ()->getAsInt (), 5 * 512);
    ASSERT_GE (loop.getMemorizedFrames (), 300);

    const int before = position->getValue ()->getAsInt ();
    loop.discardMemory (300);
    EXPECT_EQ (played->getValue ()->getAsInt (), 5 * 512 - 300);
    EXPECT_EQ (position->getValue ()->getAsInt (), (before + 3000 - 300) % 3000);

    // A stopped loop counts nothing.
    f.setPlaying (0, false);
    f.render (loop, 2);
    EXPECT_EQ (played->getValue ()->getAsInt (), 5 * 512 - 300);
}

TEST (LoopStop, ALoopStoppedInsideABlockKeepsWhatItRenderedBeforeTheStopAndFadesOut)
{
    // Rows: where the stop falls in its block of 512 (late: its fade runs on into the next).
    for (const int at : {200, 450})
    {
        SCOPED_TRACE (at);
        LoopRenderFixture f;
        auto tone = makeLoopSine (441.0);
        auto& loop = f.play (0, *tone);
        f.render (loop, 2);

        juce::ReferenceCountedObjectPtr<StopLoopEvent> stop (new StopLoopEvent (loop));
        stop->setTime (loop.getTimeline ()->getPosition () +
                       at * loop.getTimeline ()->getTimeScale ());
        loop.addEvent (stop.get ());
        f.render (loop, 1);
        juce::AudioBuffer<float> heard (2, 1024);
        heard.copyFrom (0, 0, f.block, 0, 0, 512);
        heard.copyFrom (1, 0, f.block, 1, 0, 512);
        f.render (loop, 1);
        heard.copyFrom (0, 512, f.block, 0, 0, 512);
        heard.copyFrom (1, 512, f.block, 1, 0, 512);

        EXPECT_FALSE (loop.isPlaying ());
        // Before the stop: the sine, unfaded (the tail a release or one-shot ends with).
        EXPECT_NEAR (channelRms (heard, 0, 0, at), 0.5 / std::sqrt (2.0), 0.03);
        // At it: no click, a step no larger than the sine's own (2 pi 441 / 44100 of 0.5).
        float step = 0.0f;
        for (int i = at - 4; i < at + 256; ++i)
            step = std::max (step, std::abs (heard.getSample (0, i) - heard.getSample (0, i - 1)));
        EXPECT_LE (step, 0.5f * 0.0629f * 1.2f);
        // After it: a fade out of the event's length, then silence, also in the next block.
        EXPECT_LT (channelRms (heard, 0, at + 96, 32), 0.5 / std::sqrt (2.0) * 0.35);
        EXPECT_EQ (heard.getMagnitude (0, at + 256, 1024 - at - 256), 0.0f);
        EXPECT_EQ (heard.getMagnitude (1, at + 256, 1024 - at - 256), 0.0f);
    }
}

TEST (LoopStop, AStoppedLoopReturnsToItsBeginOnceAndIsThenParked)
{
    LoopRenderFixture f;
    auto tone = makeLoopSine (441.0, 3000);
    auto& loop = f.play (0, *tone);
    f.render (loop, 3);
    EXPECT_FALSE (loop.isParkedAtBegin ());

    f.setPlaying (0, false);
    EXPECT_FALSE (loop.isParkedAtBegin ());
    const int played = loop.getSamplesPlayedInLoop ();
    f.render (loop, 1);
    EXPECT_EQ (f.block.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (loop.isParkedAtBegin ());
    EXPECT_EQ (loop.getTimeline ()->getPosition (), 0.0);
    EXPECT_EQ (f.loopParam (0, "nextReadPosition")->getValue ()->getAsInt (), 0);
    EXPECT_EQ (loop.getSamplesPlayedInLoop (), played);

    // A triggered loop that has not started yet is not parked: it is waiting to start.
    loop.getTriggerParameter ()->getValue ()->setAsBool (true);
    EXPECT_FALSE (loop.isParkedAtBegin ());
    loop.getTriggerParameter ()->getValue ()->setAsBool (false);
}
