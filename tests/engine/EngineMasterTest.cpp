/*
 * Drives the engine through its parameters and pulls blocks by hand to check its tempo rules,
 * timeline, crossfade, output rate conversion, teardown and threading. A tempo or play-mode change
 * reaches the loops' triggers when the next block is rendered, so the tests change a value,
 * render, and only then read the triggers. Reactions to the stretching setting and to the play
 * mode also need the message queue, which those tests pump before looking. The stretching setting
 * is shared by the whole process, so each EngineFixture sets it anew and a test must not count on
 * the value an earlier one left.
 */
#include "controllable/lib/ShortcutValues.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/engine/EngineCoreTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

using namespace sonivo::test;

namespace
{
// The path must name an existing parameter, as the result of the lookup is used unchecked.
double valueOf (EngineFixture& f, const char* path)
{
    return f.param (path)->getValue ()->getAsDouble ();
}

// Linux lists one directory per thread of the process under /proc/self/task, so counting the
// entries counts the threads. Where that path does not exist, the iterator throws.
int countThreads ()
{
    int n = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++n;
    return n;
}

/** Switches loops 0 and 1 on and renders a block, so that the tempo rules have something to stop.
 */
void startTwoLoops (EngineFixture& f)
{
    // The order matters: the engine is prepared first, then the triggers are set, then a block is
    // rendered. Callers that need a certain tempo in force set it before or after this call on
    // purpose, since a tempo change while loops run may stop them.
    f.prepare (512);
    f.engine->setLoopTriggered (0, true, 1.0f);
    f.engine->setLoopTriggered (1, true, 1.0f);
    f.renderMaster (512);
    // The assertion makes sure that a later check for stopped loops cannot pass just because they
    // never started.
    ASSERT_TRUE (f.trigger (0) && f.trigger (1));
}
} // namespace

TEST (EngineTempo, TempiStartAtZeroAndTheFirstOneFillsTheOther)
{
    for (bool realtime : {false, true})
    {
        EngineFixture f (realtime);
        EXPECT_EQ (valueOf (f, "master.masterBpm"), 0.0);
        EXPECT_EQ (valueOf (f, "master.outputBpm"), 0.0);
        startTwoLoops (f);
        // With both tempi at zero this is the first tempo, not a change of one: the master tempo
        // takes the value and the running loops go on, whether or not real-time stretching is on.
        f.param ("master.outputBpm")->getValue ()->setAsDouble (120.0);
        EXPECT_EQ (valueOf (f, "master.masterBpm"), 120.0) << realtime;
        f.renderMaster (512);
        EXPECT_TRUE (f.trigger (0) && f.trigger (1)) << realtime;
        EXPECT_DOUBLE_EQ (valueOf (f, "master.stretchFactor"), 1.0);
    }
}

TEST (EngineTempo, RealtimeStretchingStretchesTheMix)
{
    EngineFixture f (true);
    startTwoLoops (f);
    f.setBpm (100.0, 125.0);
    // The factor is master over output tempo: 100 / 125 = 0.8. The master tempo stays at 100
    // because the stretching makes up the difference.
    EXPECT_DOUBLE_EQ (valueOf (f, "master.stretchFactor"), 0.8);
    EXPECT_EQ (valueOf (f, "master.masterBpm"), 100.0);
    f.renderMaster (512);
    EXPECT_TRUE (f.trigger (0) && f.trigger (1));
}

TEST (EngineTempo, WithoutRealtimeStretchingANewOutputTempoStopsTheLoops)
{
    EngineFixture f (false);
    // Both tempi are in place before the loops start, so only the change to 125 further down can
    // stop them.
    f.setBpm (100.0, 100.0);
    startTwoLoops (f);
    f.param ("master.outputBpm")->getValue ()->setAsDouble (125.0);
    // The mix cannot be stretched here, so the master tempo follows the output tempo and the
    // factor becomes 125 / 125 = 1.
    EXPECT_EQ (valueOf (f, "master.masterBpm"), 125.0);
    EXPECT_DOUBLE_EQ (valueOf (f, "master.stretchFactor"), 1.0);
    EXPECT_FALSE (f.param ("master.renderTrigger")->getValue ()->getAsBool ());
    f.renderMaster (512);
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
        EXPECT_FALSE (f.trigger (i)) << i;
}

TEST (EngineTempo, TurningRealtimeStretchingOffAdoptsTheOutputTempo)
{
    EngineFixture f (true);
    f.setBpm (100.0, 125.0);
    startTwoLoops (f);
    SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (false);
    // The setting's change is handled on the message thread, so the new master tempo shows up only
    // after messages are pumped. The loops then stop with the next block.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return valueOf (f, "master.masterBpm") == 125.0; }));
    EXPECT_DOUBLE_EQ (valueOf (f, "master.stretchFactor"), 1.0);
    f.renderMaster (512);
    EXPECT_FALSE (f.trigger (0) || f.trigger (1));
}

TEST (EngineTempo, RenderTriggerAtEqualTempiOnlyResetsItself)
{
    EngineFixture f (false);
    f.setBpm (110.0, 110.0);
    startTwoLoops (f);
    f.param ("master.renderTrigger")->getValue ()->setAsBool (true);
    // The trigger is already back to false when the setter returns, with no block rendered or
    // message pumped in between.
    EXPECT_FALSE (f.param ("master.renderTrigger")->getValue ()->getAsBool ());
    EXPECT_EQ (valueOf (f, "master.masterBpm"), 110.0);
    f.renderMaster (512);
    EXPECT_TRUE (f.trigger (0) && f.trigger (1));
}

TEST (EngineTempo, TriggerPlayModeRewindsTheTimelineAndStopsEveryLoopWhenOff)
{
    EngineFixture f (false);
    f.setBpm (120.0, 120.0);
    startTwoLoops (f);
    auto& timeline = f.engine->getMasterChain ()->getMasterTimeline ();
    // If the timeline were still at zero, the wait for the rewind below would succeed at once and
    // prove nothing.
    ASSERT_GT (timeline.getSamplePosition (), 0);
    f.param ("master.triggerPlayMode")->getValue ()->setAsBool (true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return timeline.getSamplePosition () == 0; }));
    EXPECT_TRUE (f.trigger (0));

    // A velocity other than 1 makes the reset to 1.0 checked below visible.
    f.engine->getLoop (0)->triggerRequestVelocity.store (0.4f);
    f.param ("master.triggerPlayMode")->getValue ()->setAsBool (false);
    // Switching the mode off clears the loops' requests by way of the message queue. The triggers
    // themselves follow only with the block rendered after the loop.
    EXPECT_TRUE (
        pumpMessagesUntil ([&] { return !f.engine->getLoop (0)->triggerRequest.load (); }));
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
    {
        EXPECT_FALSE (f.engine->getLoop (i)->triggerRequest.load ()) << i;
        EXPECT_EQ (f.engine->getLoop (i)->triggerRequestVelocity.load (), 1.0f) << i;
    }
    f.renderMaster (512);
    EXPECT_FALSE (f.trigger (0) || f.trigger (1));
}

namespace
{
// NaN compares unequal even to itself, so two NaNs are matched separately. Infinities compare by
// value and sign.
bool isSameNumber (double a, double b)
{
    return (std::isnan (a) && std::isnan (b)) || a == b;
}

/** The number stored for a master tempo, written straight into its storage and announced,
    as a writer that bypasses the values' own checks would. */
class RawTempo
{
public:
    // The path must lead to a parameter whose value is a FloatParameterValue, since the cast's
    // result is used unchecked.
    RawTempo (EngineFixture& f, const char* path)
    {
        shortcut.attach (f.param (path)->getValue ());
        parameter = shortcut.getFinalParameter ();
        storage = dynamic_cast<tvnControllableLib::FloatParameterValue*> (parameter->getValue ())
                      ->getRawStorage ();
    }

    // Storing notifies nobody, so a test can put both tempi in place before a listener reacts to
    // either. announce then sends the notification on its own.
    void store (double x) { storage->store (x); }
    void announce () { parameter->notifyListeners (false); }
    double get () const { return storage->load (); }
    tvnControllableAPI::Parameter* getParameter () const { return parameter; }

private:
    tvnControllableLib::FloatShortcutValue shortcut;
    tvnControllableAPI::Parameter* parameter = nullptr;
    std::atomic<double>* storage = nullptr;
};
} // namespace

TEST (EngineTempo, MirroringSettlesForEveryStoredNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN ();
    const double inf = std::numeric_limits<double>::infinity ();
    // Not finite, "no tempo", past either bound, in range, and within a rounding of it.
    const double numbers[] = {nan, inf, -inf, 0.0, 20.0, 500.0, 120.0, 120.0 + 1e-9};
    for (bool realtime : {false, true})
    {
        EngineFixture f (realtime);
        RawTempo master (f, "master.masterBpm"), output (f, "master.outputBpm");
        // Listens to both parameters, so its count covers the mirrored writes as well as the
        // announcements. It is destroyed before the engine and therefore has to be removed from
        // both at the end of the round.
        RecordingListener reports;
        master.getParameter ()->addListener (&reports, true);
        output.getParameter ()->addListener (&reports, true);
        // All 64 ordered pairs are tried, equal ones included, because the announcement of either
        // side may write to the other.
        for (double m : numbers)
            for (double o : numbers)
            {
                SCOPED_TRACE (juce::String (m) + " / " + juce::String (o) +
                              (realtime ? " realtime" : ""));
                // Both numbers are written before the first announcement, so the listeners see the
                // intended pair and not a mix with the previous one.
                master.store (m);
                output.store (o);
                // Each announcement returns (a tempo that never settled recursed until the
                // stack ran out) ...
                master.announce ();
                output.announce ();
                // ... and leaves the two where announcing them again writes nothing: each
                // reports once, for the announcement itself.
                const int before = reports.count ();
                master.announce ();
                output.announce ();
                // The count was taken after the first announcements, so their corrections are left
                // out. One report for each of the two announcements means that neither caused
                // another write.
                EXPECT_EQ (reports.count (), before + 2);
                // Nothing that is not a finite number was copied from one to the other.
                EXPECT_TRUE (std::isfinite (master.get ()) || isSameNumber (master.get (), m));
                // With NaN as master and 120 as output, for example, the master may turn into 120
                // or stay NaN, but the output must not turn into NaN.
                EXPECT_TRUE (std::isfinite (output.get ()) || isSameNumber (output.get (), o));
            }
        master.getParameter ()->removeListener (&reports, true);
        output.getParameter ()->removeListener (&reports, true);
    }
}

TEST (EngineTempo, TempiWithinAMillionthOfABeatPerMinuteCountAsEqual)
{
    EngineFixture f (false);
    f.setBpm (120.0, 120.0);
    startTwoLoops (f);
    // A difference of 1e-7 lies inside the tolerance of 1e-6, so the loops play on. The 0.001 set
    // below lies outside it and counts as a new tempo, which stops them.
    f.param ("master.outputBpm")->getValue ()->setAsDouble (120.0 + 1e-7);
    f.renderMaster (512);
    EXPECT_TRUE (f.trigger (0) && f.trigger (1));
    f.param ("master.outputBpm")->getValue ()->setAsDouble (120.001);
    EXPECT_EQ (valueOf (f, "master.masterBpm"), 120.001);
    f.renderMaster (512);
    EXPECT_FALSE (f.trigger (0) || f.trigger (1));
}

TEST (EngineTimeline, BarsAndFrames)
{
    EngineFixture f (false);
    auto& timeline = f.engine->getMasterChain ()->getMasterTimeline ();
    // No tempo yet: the timeline counts frames.
    timeline.advanceBy (1000);
    // Without a tempo, positions are plain frame numbers and the scale is 1, so from 1000 to 1500
    // there are 500 frames to go.
    EXPECT_EQ (timeline.getPosition (), 1000.0);
    EXPECT_EQ (timeline.getTimeScale (), 1.0);
    EXPECT_EQ (timeline.samplesUntil (1500.0), 500);

    f.setBpm (120.0, 120.0);
    // At 120 beats per minute a beat lasts half a second and a bar of four beats two seconds,
    // which is 88200 frames at 44100 Hz.
    EXPECT_EQ (timeline.barsToSamples (1.0), 88200);
    EXPECT_DOUBLE_EQ (timeline.samplesToBars (88200.0), 1.0);
    // The scale is the length of one frame in position units, now bars.
    EXPECT_DOUBLE_EQ (timeline.getTimeScale (), 1.0 / 88200.0);
    timeline.setPosition (0.5);
    EXPECT_EQ (timeline.getSamplePosition (), 44100);
    EXPECT_DOUBLE_EQ (timeline.getPosition (), 0.5);
    EXPECT_EQ (timeline.samplesUntil (1.0), 44100);
    // A position equal to the current one still counts as ahead, and only earlier ones do not.
    EXPECT_TRUE (timeline.isAhead (0.5));
    EXPECT_FALSE (timeline.isAhead (0.25));
}

TEST (EngineCrossfade, MixesSixtyFourFramesIntoTheFirstPairOnly)
{
    // A silent mix before the change arms no fade: a loop started into silence would lose
    // its first frames to the fade-in (its first hit, with real-time stretching on).
    struct Case
    {
        int blockFrames, blocks;
        float oldLevel;
    };
    // The fade ends inside one large block, runs over exactly four small ones, or is not armed at
    // all because the old mix is silent.
    for (const Case c : {Case{512, 1, 1.0f}, Case{16, 4, 1.0f}, Case{512, 1, 0.0f}})
    {
        SCOPED_TRACE (juce::String (c.blockFrames) + " frames, old level " +
                      juce::String (c.oldLevel));
        // No loop gets a signal: both mixes are made by hand below, so the expected samples can be
        // calculated exactly.
        EngineFixture f (false, 0);
        auto& master = *f.engine->getMasterChain ();
        juce::AudioBuffer<float> fadedOut (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (fadedOut.getWritePointer (ch), c.oldLevel, 64);
        master.armCrossfade (fadedOut);
        const int fade = c.oldLevel > 0.0f ? 64 : 0;

        // Blocks of 2.0 on four channels stand for the new mix; crossfade after the render.
        juce::AudioBuffer<float> all (4, 512);
        for (int b = 0; b < c.blocks; ++b)
        {
            juce::AudioBuffer<float> block (4, c.blockFrames);
            for (int ch = 0; ch < 4; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 2.0f, c.blockFrames);
            master.applyCrossfade (juce::AudioSourceChannelInfo (&block, 0, c.blockFrames));
            // With blocks of 16 frames the remaining count runs 48, 32, 16, 0. With 512 it stops
            // at 0 and does not go negative.
            EXPECT_EQ (master.getCrossfadeRemaining (),
                       juce::jmax (0, fade - (b + 1) * c.blockFrames));
            // The blocks are joined into one buffer so that the ramp is checked across their
            // borders, where a fade restarted in each block would show.
            for (int ch = 0; ch < 4; ++ch)
                all.copyFrom (ch, b * c.blockFrames, block, ch, 0, c.blockFrames);
        }
        // At frame 0 only the old level 1.0 is heard. At frame 16 the sum is 2 * 0.25 + 0.75 =
        // 1.25, and from frame 64 on it is the new mix alone.
        for (int k = 0; k < c.blocks * c.blockFrames; ++k)
        {
            // New mix faded in by k/64 plus the old one faded out by 1 - k/64.
            const float expected = k < fade ? 2.0f * k / 64.0f + (1.0f - k / 64.0f) : 2.0f;
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR (all.getSample (ch, k), expected, 1e-5f)
                    << "frame " << k << " channel " << ch;
            // Channels 2 and 3 are compared exactly, not within a tolerance, because the crossfade
            // must not touch them.
            for (int ch = 2; ch < 4; ++ch)
                ASSERT_EQ (all.getSample (ch, k), 2.0f) << "frame " << k << " channel " << ch;
        }
    }
}

TEST (EngineCrossfade, ATriggerArmsItBeforeTheBlockThatMixesIt)
{
    struct Case
    {
        int blockFrames;
        std::vector<int> remaining;
    };
    // The 64-frame fade is used up within a 512-frame block, while blocks of 16 frames leave 48,
    // 32, 16 and then 0.
    for (const Case& c : {Case{512, {0}}, Case{16, {48, 32, 16, 0}}})
    {
        EngineFixture f (true);
        f.setBpm (100.0, 125.0);
        f.prepare (512);
        // A fade is armed only over a mix that is not silent, so there must be one running before
        // the trigger is requested.
        for (int i = 0; i < 8; ++i)
            f.renderMaster (512);
        f.engine->requestLoopTriggered (0, true, 1.0f);
        // The request is applied at the start of the block, so the block carries the fade.
        for (int expected : c.remaining)
        {
            f.renderMaster (c.blockFrames);
            EXPECT_TRUE (f.trigger (0));
            EXPECT_EQ (f.engine->getMasterChain ()->getCrossfadeRemaining (), expected)
                << c.blockFrames;
        }
    }
}

TEST (EngineOutput, ConvertsFromTheInternalRateToTheHostRate)
{
    EngineFixture f (false);
    auto* output =
        dynamic_cast<tvnControllableAudio::SampleRateConverter*> (f.engine->getAudioSource ());
    ASSERT_NE (output, nullptr);
    f.prepare (480, 48000.0);
    EXPECT_FALSE (output->isBypassed ());
    // 44100 / 48000 = 0.91875, so a host block of 480 frames takes 441 internal ones.
    EXPECT_NEAR (output->getResamplingRatio (), 44100.0 / 48000.0, 1e-9);
    f.engine->setLoopTriggered (0, true, 1.0f);
    juce::AudioBuffer<float> block (SonivoEngine::outputChannels, 480);
    output->getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    // The second call overwrites the first block, so the level is measured one block after the
    // start.
    output->getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    EXPECT_GT (block.getMagnitude (0, 0, 480), 0.0f);

    // The output is prepared again directly, not through the fixture, whose prepared flag is still
    // set and so makes its destructor release the resources at the end. At equal rates nothing
    // needs converting, hence the bypass.
    output->releaseResources ();
    output->prepareToPlay (512, 44100.0);
    EXPECT_TRUE (output->isBypassed ());
}

TEST (EngineLifecycle, TenEnginesLeaveNoThreadOrObjectBehind)
{
    // The settings object lives as long as the process, so it is created before the threads are
    // counted.
    SonivoSettings::getInstance ();
    {
        EngineFixture warmUp (false); // process-wide threads (message queue, timers) start here
    }
    const int threadsBefore = countThreads ();
    for (int i = 0; i < 10; ++i)
    {
        // Even rounds run with real-time stretching on and odd ones with it off, so teardown is
        // checked both ways.
        EngineFixture f (i % 2 == 0);
        f.prepare (256, 48000.0);
        f.engine->setLoopTriggered (i, true, 1.0f);
        juce::AudioBuffer<float> block (SonivoEngine::outputChannels, 256);
        f.engine->getAudioSource ()->getNextAudioBlock (juce::AudioSourceChannelInfo (block));

        SonivoLoop::Ptr loop (f.engine->getLoop (3));
        SonivoMasterChain::Ptr master (f.engine->getMasterChain ());
        f.engine->getAudioSource ()->releaseResources ();
        // The fixture's destructor calls into the engine while this flag is set, and the engine
        // pointer is about to become null.
        f.prepared = false;
        f.engine = nullptr;
        // Only these references are left: nothing of the engine holds its parts any more.
        EXPECT_EQ (loop->getReferenceCount (), 1);
        EXPECT_EQ (master->getReferenceCount (), 1);
    }
    // Threads may take a moment to end after their owner is gone, so the count is polled and not
    // read just once. Fewer threads than before are fine too.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return countThreads () <= threadsBefore; }, 5000))
        << countThreads () << " threads, " << threadsBefore << " before";
}

TEST (EngineThreads, MessageThreadReactionsWhileTheAudioThreadRenders)
{
    EngineFixture f (false, 4);
    f.setBpm (100.0, 100.0);
    f.prepare (256, 48000.0);
    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (SonivoEngine::outputChannels, 256);
            // Loops 0 to 7 are switched on in one pass of eight blocks and off in the next,
            // without pause, while the message thread changes the parameters.
            for (int i = 0; !stop.load (); ++i)
            {
                f.engine->setLoopTriggered (i % 8, (i / 8) % 2 == 0, 0.8f);
                f.engine->getAudioSource ()->getNextAudioBlock (
                    juce::AudioSourceChannelInfo (block));
            }
        });

    auto* playMode = f.param ("master.triggerPlayMode");
    auto* outputBpm = f.param ("master.outputBpm");
    auto* renderTrigger = f.param ("master.renderTrigger");
    // The patterns below have periods of 2, 3, 4 and 5 rounds and line up again only after 60, so
    // the changes meet in many combinations.
    for (int i = 0; i < 60; ++i)
    {
        playMode->getValue ()->setAsBool (i % 2 == 0);
        outputBpm->getValue ()->setAsDouble (i % 3 == 0 ? 100.0 : 125.0);
        renderTrigger->getValue ()->setAsBool (true);
        // Loops 10 to 14 are kept apart from the eight that the audio thread switches, so the
        // requests are the only thing changing them here.
        f.engine->requestLoopTriggered (10 + i % 5, i % 2 == 0, 0.5f);
        SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (i % 4 == 0);
        pumpMessagesFor (2);
    }
    stop.store (true);
    // The thread uses the engine and the stop flag by reference, so it must have ended before this
    // thread renders and before either is destroyed.
    audio.join ();
    // Whatever the audio thread left on, play mode going off stops it at the next block.
    SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (false);
    // The mode is switched on first so that switching it off is a real change, whatever value the
    // last round left.
    playMode->getValue ()->setAsBool (true);
    pumpMessagesFor (20);
    playMode->getValue ()->setAsBool (false);
    pumpMessagesFor (20);
    f.renderMaster (256);
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
        EXPECT_FALSE (f.trigger (i)) << i;
}

TEST (EngineQueries, SettingFlagAndLoopSample)
{
    EngineFixture f (true);
    struct Case
    {
        bool realtime, force, off;
    };
    // The flag counts as off only when neither the setting nor the force argument is on, and force
    // wins over a setting that is off.
    for (const Case c : {Case{true, false, false}, Case{false, false, true},
                         Case{false, true, false}, Case{true, true, false}})
    {
        SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (c.realtime);
        EXPECT_EQ (SonivoEngine::isSettingFlagOff (c.force), c.off) << c.realtime << c.force;
    }
    // Loop 0 plays the generated signal; loop 20 has no source.
    EXPECT_TRUE (f.engine->loopHasSample (0));
    EXPECT_FALSE (f.engine->loopHasSample (20));
    EXPECT_FALSE (f.engine->loopHasSample (72));
}
