/*
 * Drives the loop mixer block by block and checks which loops reach which output channels under
 * solo, mute, bus routing, parking and real-time stretching. The mixer fixture puts loops 0 to 3
 * on buses of the same number, so sound on pair n means loop n is heard. A test changes state
 * through the mixer or a loop's parameters, calls mix, then reads the one shared buffer, which
 * holds the last block only. Other tests compare the mixer's solo and mute state with the loops'
 * parameters, count allocations, or render on a second thread while the state changes.
 */
#include "tests/audiokit/AudioKitTestSupport.h"
#include "tests/engine/EngineCoreTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace sonivo::test;

namespace
{
/** Counts every report of a parameter on the changing thread. */
struct DirectReportCounter : tvnControllableAPI::ParameterChangeListener
{
    explicit DirectReportCounter (tvnControllableAPI::Parameter* p) : parameter (p)
    {
        // The listener is added and removed with the same flag, so the destructor undoes just this
        // registration and the parameter is not left pointing at a dead counter.
        parameter->addListener (this, true);
    }
    ~DirectReportCounter () override { parameter->removeListener (this, true); }
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override
    {
        ++reports;
    }
    // A counted reference, so the parameter still exists when the destructor takes the listener
    // off.
    tvnControllableAPI::Parameter::Ptr parameter;
    // A plain int is enough: reports arrive on the thread that makes the change, which is the
    // test's own.
    int reports = 0;
};

/** Four loops playing the fixture's sine, each on its own output bus (0, 1, 2, 3), mixed
    into a 32-channel block. */
struct MixerFixture : EngineFixture
{
    explicit MixerFixture (bool realtimeStretching = false) : EngineFixture (realtimeStretching, 4)
    {
        setBpm (120.0, 120.0);
        pumpMessagesFor (20);
        for (int i = 0; i < 4; ++i)
            bus (i)->getValue ()->setAsInt (i);
        // 512 is also the default block length of mix; the tests here mix blocks of that length or
        // shorter.
        prepare (512);
    }
    SonivoLoopMixer& mixer () { return *engine->getLoopMixer (); }
    tvnControllableAPI::Parameter* bus (int loop) { return loopParam (loop, "outputBus"); }
    tvnControllableAPI::Parameter* loopParam (int loop, const juce::String& name)
    {
        return engine->getLoop (loop)->getControllable ()->findParameter (name);
    }
    bool soloed (int loop) { return loopParam (loop, "soloed")->getValue ()->getAsBool (); }
    bool muted (int loop) { return loopParam (loop, "muted")->getValue ()->getAsBool (); }
    /** Mixes one block into a buffer of the given channel count. */
    juce::AudioBuffer<float>& mix (int channels = 32, int frames = 512)
    {
        // The last argument avoids reallocating when the buffer already has room, so old samples
        // can remain; the clear that follows makes whatever is read afterwards come from this
        // block.
        mixed.setSize (channels, frames, false, false, true);
        mixed.clear ();
        mixer ().getNextAudioBlock (juce::AudioSourceChannelInfo (&mixed, 0, frames));
        return mixed;
    }
    /** The loops heard on the pairs 0..3 of the last mix (a pair above the noise floor). */
    juce::String heardPairs ()
    {
        juce::String heard;
        // Only the left channel of a pair is measured, and a pair counts only when its right
        // channel exists too: with 4 channels, pairs 0 and 1 are looked at. The digits are
        // appended in rising order, so "023" means loops 0, 2 and 3 as long as each keeps its
        // fixture bus.
        for (int pair = 0; pair < 4; ++pair)
            if (2 * pair + 1 < mixed.getNumChannels () &&
                mixed.getMagnitude (2 * pair, 0, mixed.getNumSamples ()) > 0.01f)
                heard << pair;
        return heard;
    }
    juce::AudioBuffer<float> mixed;
};
} // namespace

TEST (LoopMixer, SoloIsExclusiveAndNeverMeetsMute)
{
    MixerFixture f;
    auto& m = f.mixer ();

    m.setLoopSoloed (7, true);
    m.setLoopSoloed (3, true);
    EXPECT_TRUE (f.soloed (3));
    EXPECT_FALSE (f.soloed (7));
    EXPECT_TRUE (m.isLoopSoloed (3));
    EXPECT_FALSE (m.isLoopSoloed (7));

    // Soloing a muted loop unmutes it.
    m.setLoopMuted (5, true);
    EXPECT_TRUE (f.muted (5));
    m.setLoopSoloed (5, true);
    EXPECT_TRUE (f.soloed (5));
    EXPECT_FALSE (f.muted (5));
    EXPECT_FALSE (f.soloed (3));

    // Muting the soloed loop un-solos it: no loop is soloed afterwards.
    m.setLoopMuted (5, true);
    EXPECT_TRUE (f.muted (5));
    EXPECT_FALSE (f.soloed (5));
    // Loop 3 was soloed before loop 5, so this also shows that un-soloing by mute does not bring
    // an earlier solo back.
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
        EXPECT_FALSE (m.isLoopSoloed (i)) << i;

    // Loops above 63 live in the second word.
    m.setLoopSoloed (70, true);
    m.setLoopSoloed (64, true);
    EXPECT_TRUE (f.soloed (64));
    EXPECT_FALSE (f.soloed (70));
    m.setLoopSoloed (64, false);
    m.setLoopMuted (5, false);
}

TEST (LoopMixer, ClearingAnUnsetBitWritesNothing)
{
    MixerFixture f;
    auto& m = f.mixer ();
    // Set before the counters are attached, so that this real change is not counted.
    m.setLoopSoloed (2, true);
    DirectReportCounter soloReports (f.loopParam (6, "soloed"));
    DirectReportCounter muteReports (f.loopParam (6, "muted"));
    DirectReportCounter otherSolo (f.loopParam (2, "soloed"));

    m.setLoopSoloed (6, false);
    m.setLoopMuted (6, false);
    m.setLoopSoloed (2, true); // already set
    // One below the first loop, one past the last (71) and far beyond. As solo is exclusive, an
    // accepted index would clear loop 2's solo, which the counter on loop 2 and the last check
    // would show.
    for (int index : {-1, 72, 200})
    {
        m.setLoopSoloed (index, true);
        m.setLoopMuted (index, true);
    }
    EXPECT_EQ (soloReports.reports, 0);
    EXPECT_EQ (muteReports.reports, 0);
    EXPECT_EQ (otherSolo.reports, 0);
    EXPECT_TRUE (m.isLoopSoloed (2));
}

TEST (LoopMixer, SoloAndMuteDecideWhatIsHeardWhileEveryLoopAdvances)
{
    MixerFixture f;
    auto& m = f.mixer ();

    struct Step
    {
        const char* what;
        std::function<void (SonivoLoopMixer&)> apply;
        const char* heard;
    };
    // The steps build on each other, so their order matters. Soloing the muted 1 drops both its
    // mute and the solo of 2; muting it again ends the solo, leaving "023". Loop 40 is not
    // playing, so its solo silences everything, and un-soloing it brings back "023" because the
    // mute of 1 is still set.
    const Step steps[] = {
        {"nothing set", [] (SonivoLoopMixer&) {}, "0123"},
        {"mute 1", [] (SonivoLoopMixer& x) { x.setLoopMuted (1, true); }, "023"},
        {"solo 2", [] (SonivoLoopMixer& x) { x.setLoopSoloed (2, true); }, "2"},
        {"solo the muted 1", [] (SonivoLoopMixer& x) { x.setLoopSoloed (1, true); }, "1"},
        {"mute the soloed 1", [] (SonivoLoopMixer& x) { x.setLoopMuted (1, true); }, "023"},
        {"solo a silent loop", [] (SonivoLoopMixer& x) { x.setLoopSoloed (40, true); }, ""},
        {"un-solo it", [] (SonivoLoopMixer& x) { x.setLoopSoloed (40, false); }, "023"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.apply (m);
        // Positions are taken after the step and before the mix, so the difference is exactly one
        // block of 512 frames.
        std::array<int, 4> before{};
        for (int i = 0; i < 4; ++i)
            before[(size_t)i] = f.engine->getLoop (i)->getSamplesPlayedInLoop ();
        f.mix ();
        EXPECT_EQ (f.heardPairs (), step.heard);
        // Muted and unsoloed loops still render, so their positions and events go on.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (f.engine->getLoop (i)->getSamplesPlayedInLoop (), before[(size_t)i] + 512)
                << i;
    }
}

TEST (LoopMixer, ALoopTheEngineCannotFindIsSilencedOnlyWhileAnotherIsSoloed)
{
    MixerFixture f;
    auto& m = f.mixer ();
    auto* stray = f.engine->getLoop (3);
    // From here on the loop's own index differs from its place in the engine, so the mute of index
    // 3 and the loop at place 3 are two separate things.
    stray->engineLoopIndex = SonivoLoopMixer::maxLoops + 5; // beyond every solo and mute bit
    m.setLoopMuted (3, true); // the bit of index 3 does not concern it any more

    f.mix ();
    EXPECT_EQ (f.heardPairs (), "0123");
    m.setLoopSoloed (0, true);
    f.mix ();
    EXPECT_EQ (f.heardPairs (), "0");
    m.setLoopSoloed (0, false);
    f.mix ();
    EXPECT_EQ (f.heardPairs (), "0123");

    // A loop whose index is not known yet is looked up in the engine.
    stray->engineLoopIndex = -1;
    f.mix ();
    // Once looked up, the index is stored in the loop, and the mute bit set at the top of the test
    // applies to it again: pair 3 falls silent with no new call to mute it.
    EXPECT_EQ (stray->engineLoopIndex, 3);
    EXPECT_EQ (f.heardPairs (), "012");
}

TEST (LoopMixer, OutputBusesAndTheirFallbackToTheFirstPair)
{
    MixerFixture f;
    // Only loop 0 keeps playing, so sound on a channel can come only from the bus under test.
    for (int i = 1; i < 4; ++i)
        f.engine->getLoop (i)->getPlayingParameter ()->getValue ()->setAsBool (false);
    auto* bus = f.bus (0);

    // A host with only buses 0 and 3 on packs their pairs into channels 0 to 3.
    std::array<int, SonivoLoopMixer::numBuses> identity{}, packed{};
    for (int b = 0; b < SonivoLoopMixer::numBuses; ++b)
    {
        identity[(size_t)b] = 2 * b;
        // Bus 0 goes to channel 0 and bus 3 to channel 2; -1 marks a bus that the host has
        // switched off.
        packed[(size_t)b] = b == 0 ? 0 : b == 3 ? 2 : -1;
    }
    struct Case
    {
        int bus, channels, left;
        bool packedBuses;
    };
    // A pair is used only if both its channels exist. Bus 3 in 8 channels takes 6 and 7, but bus 4
    // would need 8 and 9 and bus 1 in 3 channels would need 2 and 3, so both fall back to channel
    // 0. Bus 0 in a single channel plays its left side alone. With packed buses, 3 lands on
    // channel 2, while 1 (switched off) and 20 fall back.
    for (const auto& c : {Case{15, 32, 30, false}, Case{15, 2, 0, false}, Case{3, 8, 6, false},
                          Case{4, 8, 0, false}, Case{1, 3, 0, false}, Case{0, 1, 0, false},
                          Case{20, 32, 0, false}, Case{3, 4, 2, true}, Case{1, 4, 0, true},
                          Case{20, 4, 0, true}})
    {
        SCOPED_TRACE (juce::String (c.bus) + " in " + juce::String (c.channels) +
                      (c.packedBuses ? ", buses 0 and 3 on" : ""));
        f.mixer ().setBusChannels (c.packedBuses ? packed : identity);
        bus->getValue ()->setAsInt (c.bus);
        auto& out = f.mix (c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            // The right channel is expected as well; in the one-channel case it is never reached
            // by the loop.
            const bool expected = ch == c.left || ch == c.left + 1;
            EXPECT_EQ (out.getMagnitude (ch, 0, 512) > 0.01f, expected) << "channel " << ch;
        }
    }
}

TEST (LoopMixer, RealtimeMasterStretchingSendsEveryLoopToTheFirstPair)
{
    MixerFixture f (true);
    auto& out = f.mix ();
    // Four sines of 0.25 in phase, each at the default gain of -3 dB (0.70794576).
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.68f);
    EXPECT_GT (out.getMagnitude (1, 0, 512), 0.68f);
    // Exact zero, not a noise floor: the buffer was cleared before the mix and nothing may be
    // written beyond the first pair.
    for (int ch = 2; ch < 32; ++ch)
        EXPECT_EQ (out.getMagnitude (ch, 0, 512), 0.0f) << ch;

    // Switched off while the engine runs. The buses the fixture assigned were kept all along, so
    // the next block spreads the loops over their pairs again.
    SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (false);
    f.mix ();
    EXPECT_EQ (f.heardPairs (), "0123");
}

TEST (LoopMixer, StoppedLoopsParkedAtTheirBeginAreNotRendered)
{
    MixerFixture f;
    auto* loop = f.engine->getLoop (2);
    f.mix ();
    loop->getPlayingParameter ()->getValue ()->setAsBool (false);
    // Read after the stop and before the next mix: neither the silent rendering nor the skipped
    // block may add to this count.
    const int played = loop->getSamplesPlayedInLoop ();
    // The loop must have left its begin, or the return to position 0 checked below would prove
    // nothing.
    ASSERT_GT (loop->getTimeline ()->getPosition (), 0.0);

    // Rendered once more (silently) to return to its begin, then skipped.
    f.mix ();
    EXPECT_EQ (f.heardPairs (), "013");
    EXPECT_TRUE (loop->isParkedAtBegin ());
    f.mix ();
    EXPECT_EQ (loop->getSamplesPlayedInLoop (), played);
    EXPECT_EQ (loop->getTimeline ()->getPosition (), 0.0);
}

TEST (LoopMixer, ParkedLoopsAreAskedForTheirNoteOnStateInTurnAndNeverWaitedFor)
{
    // Every loop parked: 72 of them in 128-frame blocks are asked 9 a block, each once in 8.
    MixerFixture f;
    for (int i = 0; i < 4; ++i)
        f.setPlaying (i, false);
    // The stopped loops need this one block to return to their begin; the loop below asserts that
    // all 72 are parked.
    f.mix ();
    juce::ReferenceCountedArray<ActivityCountingEvent> events; // asked on this thread only
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
    {
        auto* loop = f.engine->getLoop (i);
        ASSERT_TRUE (loop->isParkedAtBegin ()) << "loop " << i;
        // Placed exactly where the loop is parked, so that asking about that position concerns
        // this event.
        events.add (new ActivityCountingEvent (loop->getTimeline ()->getPosition (), false));
        loop->getEventQueue ()->addEvent (events.getLast ().get ());
    }
    const auto askedCounts = [&]
    {
        std::vector<int> counts;
        for (auto* event : events)
            counts.push_back (event->asked);
        return counts;
    };

    // 16 blocks at 9 loops a block make 144 questions, two full turns of the 72 loops.
    for (int block = 0; block < 16; ++block)
        f.mix (32, 128);
    EXPECT_EQ (askedCounts (), std::vector<int> (SonivoEngine::numLoops, 2));

    // A loop whose queue another thread holds is passed over, not waited for.
    auto* held = f.engine->getLoop (5)->getEventQueue ();
    juce::WaitableEvent locked, release;
    // The lock has to be held by another thread: JUCE's critical sections are re-entrant, so the
    // test's own thread could simply take it again.
    std::thread editor (
        [&]
        {
            const juce::ScopedLock sl (held->getLock ());
            locked.signal ();
            // Bounded, so the queue is unlocked after 10 s at the latest even if the signal never
            // comes.
            release.wait (10000);
        });
    ASSERT_TRUE (locked.wait (10000));
    // One more full turn, all of it while the queue is held. Each loop therefore goes from 2
    // questions to 3, and loop 5 stays at 2.
    for (int block = 0; block < 8; ++block)
        f.mix (32, 128);
    release.signal ();
    editor.join ();
    auto expected = std::vector<int> (SonivoEngine::numLoops, 3);
    expected[5] = 2;
    EXPECT_EQ (askedCounts (), expected);

    // Nothing the asking reads moves a parked loop.
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
    {
        EXPECT_TRUE (f.engine->getLoop (i)->isParkedAtBegin ()) << "loop " << i;
        f.engine->getLoop (i)->getEventQueue ()->removeEvent (events[i].get ());
    }
}

TEST (LoopMixer, PreparedEngineRendersWithoutAllocating)
{
    for (bool realtime : {false, true})
    {
        SCOPED_TRACE (realtime ? "master stretching" : "output buses");
        EngineFixture f (realtime, 72);
        f.setBpm (100.0, realtime ? 125.0 : 100.0);
        pumpMessagesFor (20);
        // Loads the mixer with all the loops at once, spread over 16 buses (loop 17 goes to bus 1)
        // and with a filter on each, so the counted blocks exercise these paths too.
        for (int i = 0; i < SonivoEngine::numLoops; ++i)
        {
            f.engine->getLoop (i)
                ->getControllable ()
                ->findParameter ("outputBus")
                ->getValue ()
                ->setAsInt (i % 16);
            f.engine->getLoop (i)
                ->getControllable ()
                ->findParameter ("filterType")
                ->getValue ()
                ->setFromString ("Low");
        }
        // A mute and a solo are both in force while allocations are counted.
        f.engine->getLoopMixer ()->setLoopMuted (4, true);
        f.engine->getLoopMixer ()->setLoopSoloed (9, true);
        f.prepare (512);
        // One block is rendered before counting starts, so that work done only in the first block
        // is not counted.
        f.renderMaster (512);

        // Starts at 1 so that the check fails unless the audio thread really stores its count.
        std::size_t allocations = 1;
        std::thread audio (
            [&]
            {
                AllocationCounter counter;
                // Full, shorter, single-frame and odd lengths, none above the 512 frames prepared:
                // a change of block length must not allocate either.
                for (int frames : {512, 128, 1, 333, 512})
                    f.renderMaster (frames);
                // Triggering a loop is counted as well, together with the block that follows it.
                f.engine->setLoopTriggered (3, true, 0.8f);
                f.renderMaster (512);
                auto* output = f.engine->getAudioSource ();
                juce::AudioBuffer<float> host (32, 512);
                allocations = counter.count ();
                AllocationCounter hostCounter;
                output->getNextAudioBlock (juce::AudioSourceChannelInfo (&host, 0, 512));
                allocations += hostCounter.count ();
            });
        audio.join ();
        EXPECT_EQ (allocations, 0u);
    }
}

TEST (LoopMixer, SoloAndMuteFromTheMessageThreadWhileBlocksRender)
{
    MixerFixture f;
    std::atomic<bool> done{false};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> out (32, 256);
            while (!done.load ())
                f.mixer ().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 256));
        });

    // Two changes in three switch a solo or mute on and one switches it off, over all 72 loops, so
    // they keep colliding with each other while blocks render.
    std::mt19937 random (26); // fixed seed: a failure replays
    auto& m = f.mixer ();
    for (int i = 0; i < 3000; ++i)
    {
        const int loop = (int)(random () % 72);
        if (random () % 2 == 0)
            m.setLoopSoloed (loop, random () % 3 != 0);
        else
            m.setLoopMuted (loop, random () % 3 != 0);
    }
    // The audio thread has to be joined before the fixture goes out of scope, as it renders
    // through the fixture's mixer.
    done.store (true);
    audio.join ();

    int soloCount = 0;
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
    {
        soloCount += m.isLoopSoloed (i) ? 1 : 0;
        EXPECT_FALSE (m.isLoopSoloed (i) && m.isLoopMuted (i)) << i;
        // The mixer's own state and the loops' parameters must agree after all the changes,
        // whichever side is asked.
        EXPECT_EQ (f.soloed (i), m.isLoopSoloed (i)) << i;
        EXPECT_EQ (f.muted (i), m.isLoopMuted (i)) << i;
    }
    // At most one, not exactly one: the last changes may have un-soloed or muted the soloed loop.
    EXPECT_LE (soloCount, 1);
}
