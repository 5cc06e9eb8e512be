/*
 * Renders a small master chain block by block and checks when triggered loops start against a bar
 * grid. A trigger write takes effect when the next block is rendered: with an empty sync list the
 * loop starts at once and the timeline goes back to zero, otherwise it waits until the sync event
 * reaches a grid point. The fixture plays the engine's part by handing out envelopes and counting
 * restarts, and its loops reach the chain through one mixing source. Further tests work without
 * rendering on the grid arithmetic, the sync list's capacity and the one-shot naming rule.
 */
#include "engine/looptime/OneShotSampleName.h"
#include "tests/engine/LoopTimeTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sonivo::test;

namespace
{
// A quarter bar is 22050 frames, or 172 blocks and 34 frames, so a start exactly on that grid
// point can be told from a start on a block boundary.
constexpr int syncBlock = 128;

/** Sums the loops into the master chain's block, as the loop mixer does. */
struct SyncMix : juce::AudioSource
{
    void prepareToPlay (int block, double rate) override
    {
        // Sized for the announced block length; a later render call may be shorter but must not
        // ask for more frames.
        scratch.setSize (2, block);
        for (auto* loop : loops)
            loop->prepareToPlay (block, rate);
    }
    void releaseResources () override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        info.clearActiveBufferRegion ();
        for (auto* loop : loops)
        {
            scratch.clear ();
            // The loop renders from index 0 of scratch whatever the start sample is. The offset is
            // applied when adding, which keeps the result in place if the chain asks for a part of
            // a block.
            loop->getNextAudioBlock (juce::AudioSourceChannelInfo (&scratch, 0, info.numSamples));
            for (int c = 0; c < 2; ++c)
                info.buffer->addFrom (c, info.startSample, scratch, c, 0, info.numSamples);
        }
    }
    // Raw pointers: the fixture's reference-counted array owns the loops. A loop has to be in here
    // before prepareToPlay runs, or it is not prepared.
    juce::Array<TimeLoop*> loops;
    juce::AudioBuffer<float> scratch;
};

/** Notes the master frame at which a loop's "playing" went on. */
struct StartRecorder : tvnControllableAPI::ParameterChangeListener
{
    // The position is read during the notification itself, so it can name a frame inside a block,
    // such as 286650 for bar 3.25. A check after rendering would see a multiple of 128.
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& p) override
    {
        // A negative frame means nothing is recorded yet, so switching on again later leaves the
        // first frame in place.
        if (p->getValue ()->getAsBool () && startFrame < 0)
            startFrame = timeline->getSamplePosition ();
    }
    SonivoMasterTimeline* timeline = nullptr;
    std::int64_t startFrame = -1;
};

/** A master chain at 120 bpm (one bar = 88200 frames) in trigger play mode, with the sync
    source after the loops and two loops, A and B. */
struct SyncFixture : ::testing::Test, TriggerSyncEngine
{
    // The loops join the mix before prepareToPlay, which reaches them through SyncMix, and play
    // mode goes on last, once the chain is complete. The sync source can be given *this because
    // the members are already constructed when the body runs; getNumLoops reports 0 until the
    // loops are added.
    SyncFixture ()
    {
        playMode.defaultValue.set (false);
        masterBpm.value.set (120.0);
        outputBpm.value.set (120.0);
        timeline = new SonivoMasterTimeline (outputBpm.def, playMode.def);
        master = new tvnControllableAudio::AudioSourceChain (
            new tvnControllableLib::ForwardToFirstStrategy ());
        master->setTimeline (new tvnControllableLib::ForwardToFirstStrategy (), timeline.get ());
        master->setRootAudioSource (&mix, false);
        sync = new TriggerSyncMasterSource (*this, snap, playMode.def, masterBpm.def);
        master->appendProvider (sync.get ());
        for (int i = 0; i < 2; ++i)
        {
            loops.add (new TimeLoop (snap, 44100, sync.get ()));
            mix.loops.add (loops.getLast ().get ());
        }
        master->prepareToPlay (syncBlock, 44100.0);
        block.setSize (2, syncBlock);
        playMode.value.set (true);
        pumpMessagesFor (50); // the timeline's play-mode reaction
    }
    ~SyncFixture () override { master->releaseResources (); }

    int getNumLoops () const noexcept override { return loops.size (); }
    TriggerEnvelopeSource* getLoopEnvelope (int i) const noexcept override
    {
        return loops[i]->envelope.get ();
    }
    // Counts the starts made by the grid. A loop that starts at once is not counted, as the test
    // without a master tempo shows: one loop is playing there and the count is still 0.
    void prepareLoopRestart (int) override { ++restarts; }

    // Stops at the first block boundary at or past the frame, so it can overshoot by up to 127
    // frames: bar 3.5 is frame 308700 and rendering stops at 308736. The timeline has to advance,
    // or this does not return.
    void renderUntilFrame (std::int64_t frame)
    {
        while (timeline->getSamplePosition () < frame)
            renderBlocks (1);
    }
    void renderBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            master->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, syncBlock));
    }
    TimeLoop& loop (int i) { return *loops[i]; }

    SnapFactoryAdapter snap;
    tvnControllableHandle::BoolParamDefHandle playMode{"triggerPlayMode"};
    tvnControllableHandle::FloatParamDefHandle masterBpm{"masterBpm"};
    tvnControllableHandle::FloatParamDefHandle outputBpm{"outputBpm"};
    juce::ReferenceCountedObjectPtr<SonivoMasterTimeline> timeline;
    // Declared before master and so destroyed after it, because the chain is given its address.
    SyncMix mix;
    tvnControllableAudio::AudioSourceChain::Ptr master;
    TriggerSyncMasterSource::Ptr sync;
    // Declared after sync, so the loops, which were constructed with a pointer to it, are released
    // first.
    juce::ReferenceCountedArray<TimeLoop> loops;
    juce::AudioBuffer<float> block;
    int restarts = 0;
};
} // namespace

TEST_F (SyncFixture, TheFirstLoopStartsAtOnceAndRestartsTheBarGrid)
{
    // Runs 128000 frames, about 1.45 bars, so that the reset checked below cannot be mistaken for
    // the timeline's initial position.
    renderBlocks (1000);
    ASSERT_GT (timeline->getSamplePosition (), 1000 * syncBlock - 1);
    loop (0).setTrigger (true);
    renderBlocks (1);
    EXPECT_TRUE (loop (0).isPlaying ());
    // Reset at the start of the block in which it started.
    EXPECT_EQ (timeline->getSamplePosition (), syncBlock);
    EXPECT_EQ (sync->getNumSyncLoops (), 1);
    EXPECT_DOUBLE_EQ (sync->getSyncEvent ().getTime (), 0.25);
}

TEST_F (SyncFixture, ALoopTriggeredAtBarThreePointOneStartsAtThreePointTwoFive)
{
    // Lives on the stack while registered with the parameter, hence the removeListener call before
    // the test body ends.
    StartRecorder started;
    started.timeline = timeline.get ();
    loop (1).playing.def->addListener (&started, true);

    loop (0).setTrigger (true);
    renderBlocks (1);
    // Bar 3.1 is frame 273420 and rendering stops at 273536, between the grid points 3.0 and 3.25.
    renderUntilFrame (timeline->barsToSamples (3.1));
    const int firedBefore = sync->getSyncEvent ().getSyncCount ();
    loop (1).setTrigger (true);
    renderBlocks (1);
    EXPECT_FALSE (loop (1).isPlaying ()); // waiting for the grid
    EXPECT_EQ (sync->getNumSyncLoops (), 2);

    renderUntilFrame (timeline->barsToSamples (3.5));
    loop (1).playing.def->removeListener (&started, true);
    EXPECT_TRUE (loop (1).isPlaying ());
    EXPECT_EQ (started.startFrame, timeline->barsToSamples (3.25));
    // The one restart belongs to the second loop; the first started without waiting.
    EXPECT_EQ (restarts, 1);
    // It fired on every quarter bar: 0 .. 3.0 before, 3.25 and 3.5 after.
    EXPECT_EQ (firedBefore, 13);
    EXPECT_EQ (sync->getSyncEvent ().getSyncCount (), 15);
}

TEST_F (SyncFixture, AGridChangeRetimesTheActiveEvent)
{
    loop (0).setTrigger (true);
    renderUntilFrame (timeline->barsToSamples (1.1));
    EXPECT_DOUBLE_EQ (sync->getSyncEvent ().getTime (), 1.25);
    // Halves: 1.5 is the first point more than a third of a bar ahead.
    sync->triggerSyncSnapMode->getValue ()->setAsInt (2);
    // The new mode takes effect through the message queue, so messages are pumped. Nothing renders
    // meanwhile, which keeps the position just past bar 1.1. The value 1.5 is exact in binary,
    // which allows the comparison with ==.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sync->getSyncEvent ().getTime () == 1.5; }));
}

TEST_F (SyncFixture, TriggerWritesFromAnotherThreadReachTheSyncListOnlyWhileRendering)
{
    loop (0).setTrigger (true);
    renderBlocks (1);
    // Written here, between blocks: the list changes only when the master renders.
    loop (1).setTrigger (true);
    EXPECT_EQ (sync->getNumSyncLoops (), 1);
    renderBlocks (1);
    EXPECT_EQ (sync->getNumSyncLoops (), 2);

    // A message thread toggles the trigger while blocks render (races show in the
    // thread-sanitizer build).
    std::atomic<bool> done{false};
    std::thread writer (
        [&]
        {
            // Odd steps switch the trigger on, so the last one, i = 999, leaves it on. The write
            // after the loop is what brings it to a known final state.
            for (int i = 0; i < 1000; ++i)
            {
                loop (1).setTrigger (i % 2 == 1);
                std::this_thread::yield ();
            }
            loop (1).setTrigger (false);
            done = true;
        });
    // The flag is set after the writer's final write, so rendering overlaps the writes up to their
    // end.
    while (!done)
        renderBlocks (1);
    writer.join ();
    // The final write can land after the last block has looked at the trigger; one more block
    // picks it up.
    renderBlocks (1);
    EXPECT_EQ (sync->getNumSyncLoops (), 1);
    EXPECT_EQ (sync->getSyncLoop (0), &loop (0));
}

TEST_F (SyncFixture, OneShotLoopsStayOutOfTheListAndStartWhileItIsShort)
{
    loop (0).oneShot = true;
    loop (0).setTrigger (true);
    renderBlocks (1);
    EXPECT_TRUE (loop (0).isPlaying ());
    EXPECT_EQ (sync->getNumSyncLoops (), 0);

    loop (1).setTrigger (true);
    renderBlocks (1);
    // The one-shot is playing but not listed, so this loop finds an empty list and need not wait
    // for the grid.
    EXPECT_TRUE (loop (1).isPlaying ());
    EXPECT_EQ (sync->getNumSyncLoops (), 1);

    // A note-off takes the loop out of the list.
    loop (1).setTrigger (false);
    renderBlocks (1);
    EXPECT_EQ (sync->getNumSyncLoops (), 0);
}

TEST_F (SyncFixture, WithoutAMasterTempoWaitingLoopsKeepWaiting)
{
    loop (0).setTrigger (true);
    renderBlocks (1);
    // The timeline was built on the output tempo, so it keeps advancing while the master tempo is
    // 0.
    masterBpm.value.set (0.0);
    loop (1).setTrigger (true);
    renderUntilFrame (timeline->barsToSamples (2.0));
    EXPECT_FALSE (loop (1).isPlaying ());
    EXPECT_TRUE (loop (1).envelope->isWaitingForSync ());
    EXPECT_EQ (restarts, 0);

    // The tempo comes back: the event, passed by the master position meanwhile, moves to the
    // next grid point and starts the waiting loop there.
    masterBpm.value.set (120.0);
    renderUntilFrame (timeline->barsToSamples (2.2));
    EXPECT_FALSE (loop (1).isPlaying ());
    // Bar 2.25 is frame 198450; the extra block makes sure that rendering goes well past it.
    renderUntilFrame (timeline->barsToSamples (2.25) + syncBlock);
    EXPECT_TRUE (loop (1).isPlaying ());
    EXPECT_EQ (restarts, 1);
}

TEST (TriggerSyncMasterSource, NextSyncTimeIsTheFirstGridPointClearlyAhead)
{
    SnapFactoryAdapter snap;
    tvnControllableHandle::BoolParamDefHandle playMode ("triggerPlayMode");
    tvnControllableHandle::FloatParamDefHandle masterBpm ("masterBpm");
    tvnControllableHandle::FloatParamDefHandle outputBpm ("outputBpm");
    outputBpm.value.set (120.0);
    // An engine without loops is enough, since nextSyncTime is called directly and nothing
    // renders.
    struct NoLoops : TriggerSyncEngine
    {
        int getNumLoops () const noexcept override { return 0; }
        TriggerEnvelopeSource* getLoopEnvelope (int) const noexcept override { return nullptr; }
        void prepareLoopRestart (int) override {}
    } engine;
    const juce::ReferenceCountedObjectPtr<SonivoMasterTimeline> timeline (
        new SonivoMasterTimeline (outputBpm.def, playMode.def));
    const tvnControllableAudio::AudioSourceChain::Ptr chain (
        new tvnControllableAudio::AudioSourceChain (
            new tvnControllableLib::ForwardToFirstStrategy ()));
    chain->setTimeline (new tvnControllableLib::ForwardToFirstStrategy (), timeline.get ());
    const TriggerSyncMasterSource::Ptr sync (
        new TriggerSyncMasterSource (engine, snap, playMode.def, masterBpm.def));
    chain->appendProvider (sync.get ());
    EXPECT_EQ (sync->getSyncEvent ().describe (), "TriggerSyncEvent of master chain");
    EXPECT_EQ (sync->triggerSyncSnapMode->getValue ()->getAsInt (), 4);

    struct Case
    {
        double position;
        int mode;
        double next;
    };
    for (const auto& c :
         {Case{3.0, 4, 3.25}, Case{3.1, 4, 3.5}, Case{3.25, 4, 3.5}, Case{3.8, 4, 4.0},
          Case{3.9, 4, 4.0}, Case{0.0, 8, 0.125}, Case{0.0, 1, 1.0}})
    {
        SCOPED_TRACE (c.position);
        sync->triggerSyncSnapMode->getValue ()->setAsInt (c.mode);
        timeline->setPosition (c.position);
        EXPECT_NEAR (sync->nextSyncTime (), c.next, 1e-9);
    }
}

TEST (TriggerSyncMasterSource, TheListHoldsEveryLoopWithoutGrowing)
{
    SnapFactoryAdapter snap;
    tvnControllableHandle::BoolParamDefHandle playMode ("triggerPlayMode");
    tvnControllableHandle::FloatParamDefHandle masterBpm ("masterBpm");
    playMode.value.set (true);
    struct NoLoops : TriggerSyncEngine
    {
        int getNumLoops () const noexcept override { return 0; }
        TriggerEnvelopeSource* getLoopEnvelope (int) const noexcept override { return nullptr; }
        void prepareLoopRestart (int) override {}
    } engine;
    struct Host : LoopTimeHost
    {
        std::atomic<int>& samplesPlayedInLoop () noexcept override { return counter; }
        std::atomic<int>& retriggerPending () noexcept override { return counter; }
        int getNumSliceSequencers () const noexcept override { return 0; }
        SliceSequencer* getSliceSequencer (int) const noexcept override { return nullptr; }
        void skipNextEventCrossfade () noexcept override {}
        void triggerStateSeen (bool) noexcept override {}
        bool isOneShot () const noexcept override { return false; }
        std::atomic<int> counter{0};
    };
    // Sized once, because the list hands back the hosts' addresses, and built before the
    // allocation counter so that this storage is not counted.
    std::vector<Host> hosts (TriggerSyncMasterSource::maximumLoops);
    const TriggerSyncMasterSource::Ptr sync (
        new TriggerSyncMasterSource (engine, snap, playMode.def, masterBpm.def));

    AllocationCounter counter;
    int startedAtOnce = 0;
    for (auto& host : hosts)
        startedAtOnce += sync->updateSyncLoop (host, true) ? 1 : 0;
    sync->updateSyncLoop (hosts[0], true); // listed once only
    EXPECT_EQ (sync->getNumSyncLoops (), TriggerSyncMasterSource::maximumLoops);
    EXPECT_EQ (startedAtOnce, 1);
    // Removal closes the gap and keeps the order, so the host that was at index 6 is found at
    // index 5.
    sync->updateSyncLoop (hosts[5], false);
    EXPECT_EQ (sync->getNumSyncLoops (), TriggerSyncMasterSource::maximumLoops - 1);
    EXPECT_EQ (sync->getSyncLoop (5), &hosts[6]);
    EXPECT_EQ (counter.count (), 0u);
}

TEST (OneShotSampleName, TheLastComponentWithoutExtensionDecides)
{
    struct Case
    {
        const char* name;
        bool oneShot;
    };
    // The mark "_s" counts when the name ends there or another underscore follows, so "_snare"
    // does not match. Folders are ignored, and one extension is removed: "01Bas120_s.aif.wav"
    // leaves "01Bas120_s.aif", where a dot follows the mark.
    for (const auto& c :
         {Case{"file:///banks/Drums/00Kck000_s_hit.wav", true},
          Case{"/banks/Drums/00Kck000_s.wav", true}, Case{"/banks/Drums/00Kck000_s", true},
          Case{"/banks/Drums/00Kck000_snare.wav", false}, Case{"/banks/one_s_/loop.wav", false},
          Case{"/banks/Bass/01Bas120_s.aif.wav", false}, Case{"", false}})
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isOneShotSampleName (c.name), c.oneShot);
    }
}
