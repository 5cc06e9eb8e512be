/*
 * Renders loops block by block and checks which sample frame and gain each output frame shows, and
 * when triggers, ranges, slices and sync take effect. Scripted cases go through runScripts, which
 * sets a loop up, triggers it, runs steps between 128-frame blocks and compares the collected
 * output with a formula. Other tests share one prepared engine, render 512-frame engine blocks and
 * look at loop and sync-list state, so each keeps to its own loop indices. Two tests render on a
 * second thread while this one writes parameters, and judge the outcome only after joining it.
 */
#include "tests/engine/EngineCoreTestSupport.h"
#include "tests/engine/LoopTimeTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace sonivo::test;

namespace
{
// Divides evenly into quarters of 250 frames but not into blocks: 1000 is 7 * 128 + 104, so the
// first loop end falls inside a block, where a change applied only at block borders would show.
constexpr int rampFrames = 1000;
// Steps act only on multiples of this: one given for block 2 is first heard at frame 256, one for
// block 3 at frame 384.
constexpr int timeBlock = 128;

/** An engine whose loops play a 1000-frame position ramp (frame i holds i / 1000) at unity
    gain, without event cross-fades and attack, so that every output frame shows the frame the
    loop read. Loops are rendered block by block as the mixer does. */
struct LoopTimeFixture : EngineFixture
{
    // The loops are later given the address of ramp, so it has to live as long as they play.
    LoopTimeFixture () : EngineFixture (false, 0), ramp (makePositionRamp (rampFrames))
    {
        setBpm (120.0, 120.0);
        pumpMessagesFor (20);
    }
    // The body runs before ramp and the base are destroyed, so the loops are released while the
    // buffer they were pointed at still exists.
    ~LoopTimeFixture ()
    {
        for (auto* loop : preparedLoops)
            loop->releaseResources ();
    }
    // Call it once per index: a second call would list the loop twice, and the destructor would
    // release it twice. The last three writes take away the level changes that would hide which
    // frame was read; a case that tests one of them sets it again afterwards.
    SonivoLoop& load (int index)
    {
        auto* loop = engine->getLoop (index);
        loop->getSampleSource ().setBuffer (&ramp, false);
        loop->prepareToPlay (timeBlock, 44100.0);
        preparedLoops.add (loop);
        set (index, "gain.xyMode", 1.0);
        setInt (index, "crossfadeBufferSize", 0);
        setInt (index, "envelopeAttack", 0);
        return *loop;
    }
    tvnControllableAPI::Parameter* loopParam (int index, const juce::String& name)
    {
        auto* p = engine->getLoop (index)->getControllable ()->findParameter (name);
        // gtest's fatal asserts need a function returning void, so a missing name is recorded as a
        // failure here and null still goes back to the caller.
        EXPECT_NE (p, nullptr) << name;
        return p;
    }
    void set (int index, const juce::String& name, double v)
    {
        loopParam (index, name)->getValue ()->setAsDouble (v);
    }
    void setInt (int index, const juce::String& name, int v)
    {
        loopParam (index, name)->getValue ()->setAsInt (v);
    }
    /** Writes "trigger" as a path binding on the message thread does. */
    void trigger (int index, bool on) { loopParam (index, "trigger")->getValue ()->setAsBool (on); }
    // Appends to out, which the caller clears between cases, so the index in out is the number of
    // frames rendered since then. Only this loop is pulled, whatever state the engine's other
    // loops are in.
    void render (SonivoLoop& loop, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // Without this, a loop that writes nothing would show the previous block again instead
            // of silence.
            block.clear ();
            loop.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, timeBlock));
            for (int i = 0; i < timeBlock; ++i)
                out.push_back (block.getSample (0, i));
        }
    }

    juce::AudioBuffer<float> ramp, block{2, timeBlock};
    juce::Array<SonivoLoop*> preparedLoops;
    std::vector<float> out;
};

/** What a frame should hold: the sample frame read times a gain; silent when frame < 0. */
struct Expected
{
    // Counted in sample frames, before the division by 1000 that gives the ramp's value; the gain
    // can be left out where the loop plays at unity.
    double frame, gain = 1.0;
};
using Expectation = std::function<Expected (int outputFrame)>;

/** Something done before a block is rendered. */
struct Step
{
    // Counted from the trigger. A step whose number is not below the case's block count never
    // runs; steps with the same number run in list order.
    int block;
    std::function<void (LoopTimeFixture&, int loopIndex)> action;
};

using LoopAction = std::function<void (LoopTimeFixture&, int loopIndex)>;

// An aggregate filled in field order, so a case can leave out the last field when its loop should
// still be playing.
struct ScriptCase
{
    const char* name;
    LoopAction setup;
    std::vector<Step> steps;
    int blocks;
    Expectation expected;
    bool playingAtEnd = true;
};

/** Loads one loop of the fixture's engine per case (so the cases share one engine), runs the
    setup, triggers the loop and renders the blocks with the steps; checks every frame against
    the expectation (reports the first difference). */
void runScripts (const ScriptCase* cases, int count)
{
    // Loops of earlier cases may still be playing when a later case runs. They do not disturb it,
    // as each case renders its own loop only.
    LoopTimeFixture f;
    for (int index = 0; index < count; ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE (c.name);
        auto& loop = f.load (index);
        f.out.clear ();
        // Comes before the trigger, so that what it writes is already in place at the note-on; a
        // null setup leaves the loop as load made it.
        if (c.setup)
            c.setup (f, index);
        pumpMessagesFor (5);
        f.trigger (index, true);
        for (int b = 0; b < c.blocks; ++b)
        {
            for (auto& step : c.steps)
                if (step.block == b)
                {
                    step.action (f, index);
                    pumpMessagesFor (5);
                }
            // One block at a time, so that steps can come between any two blocks.
            f.render (loop, 1);
        }
        for (int i = 0; i < (int)f.out.size (); ++i)
        {
            const auto e = c.expected (i);
            // Sample frame 500 at gain 0.5 gives 500 / 1000 * 0.5 = 0.25. Neighbouring ramp frames
            // differ by 0.001, a hundred times the tolerance, so at unity gain a read one frame
            // off fails. Sample frame 0 holds 0 and cannot be told from silence.
            const double want = e.frame < 0.0 ? 0.0 : e.frame / rampFrames * e.gain;
            if (std::abs (f.out[(size_t)i] - want) > 1e-5)
            {
                ADD_FAILURE () << "frame " << i << ": " << f.out[(size_t)i] << " instead of "
                               << want << " (sample frame " << e.frame << ")";
                // One slip in the read position usually shifts all that follows, so further
                // differences would only repeat the first.
                break;
            }
        }
        // The output alone cannot show this: a loop that has stopped and one that plays silence
        // both give zeros.
        EXPECT_EQ (loop.isPlaying (), c.playingAtEnd);
    }
}

template <size_t n>
void runScripts (const ScriptCase (&cases)[n])
{
    runScripts (cases, (int)n);
}

// Any negative frame means silence, whatever the gain.
const Expected silent{-1.0};

/** One prepared engine shared by the tests that render whole engine blocks (preparing the 72
    loops is the expensive part); each test uses loops of its own and leaves them stopped. */
class PreparedEngine : public ::testing::Test
{
protected:
    static void SetUpTestSuite ()
    {
        // Loops 0 to 23 are loaded before the engine is prepared. The tests below use 0 to 2, 8 to
        // 15 and 20 to 23; a new test needs indices outside these, and a higher count here if it
        // goes past 23.
        shared = std::make_unique<LoopTimeFixture> ();
        for (int i = 0; i < 24; ++i)
            shared->load (i);
        shared->prepare (512);
    }
    // Destroys the engine while the test program still runs, not among the static objects at its
    // exit.
    static void TearDownTestSuite () { shared = nullptr; }
    void TearDown () override
    {
        // The play mode is engine-wide, so a test that turned it on would otherwise change how the
        // next test's loops start.
        shared->param ("master.triggerPlayMode")->getValue ()->setAsBool (false);
        shared->engine->requestAllLoopsOff ();
        // Nothing renders between tests, so the loops get these 2048 frames to take up the request
        // and end.
        for (int b = 0; b < 4; ++b)
            shared->renderMaster (512);
        pumpMessagesFor (5);
    }

    static std::unique_ptr<LoopTimeFixture> shared;
};
std::unique_ptr<LoopTimeFixture> PreparedEngine::shared;
} // namespace

TEST (LoopTimeOnTheEngine, RangesWrapAndApplyAtTheLoopEndFrameExactly)
{
    // Begin and length are fractions of the sample: 0.25 and 0.5 give 500 frames from frame 250.
    // The inner lambda copies both, since it runs long after this call has returned.
    auto next = [] (double begin, double length)
    {
        return [=] (LoopTimeFixture& f, int l)
        {
            f.set (l, "nextBeginLoop", begin);
            f.set (l, "nextLoopLength", length);
        };
    };
    // Twenty blocks are 2560 frames, enough for several loop ends. In the wrapping case output
    // frame 249 reads 999 and frame 250 reads 0. In the waiting case the range is written before
    // frame 384, but the old pass runs on to 999; frame 1000 then reads 500, and so does frame
    // 1250.
    const ScriptCase cases[] = {
        {"the whole sample loops", nullptr, {}, 20, [] (int i) { return Expected{double (i % 1000)}; }},
        {"a next range applies at the note-on",
         next (0.25, 0.5),
         {},
         20,
         [] (int i) { return Expected{double (250 + i % 500)}; }},
        {"a range past the sample end wraps to its start",
         next (0.75, 0.5),
         {},
         20,
         [] (int i) { return Expected{double ((750 + i % 500) % 1000)}; }},
        {"a range set while playing waits for the loop end",
         nullptr,
         {{3, next (0.5, 0.25)}},
         20,
         [] (int i) { return Expected{i < 1000 ? double (i) : double (500 + (i - 1000) % 250)}; }},
        {"a single-shot loop stops at its end",
         [next] (LoopTimeFixture& f, int l)
         {
             // Plays frames 0 to 499 once. The end lies at frame 116 of block 3, so the rest of
             // that block must already be silent.
             next (0.0, 0.5) (f, l);
             f.loopParam (l, "loopingEnabled")->getValue ()->setAsBool (false);
         },
         {},
         8,
         [] (int i) { return i < 500 ? Expected{double (i)} : silent; },
         false},
    };
    runScripts (cases);
}

TEST (LoopTimeOnTheEngine, TheEnvelopeShapesTheLoopFromTheBlockAfterATriggerWrite)
{
    // Lengths are in frames, and each helper returns an action that can be a whole setup or be
    // called inside a longer one.
    auto attack = [] (int frames) { return [=] (LoopTimeFixture& f, int l) { f.setInt (l, "envelopeAttack", frames); }; };
    auto release = [] (int frames) { return [=] (LoopTimeFixture& f, int l) { f.setInt (l, "envelopeRelease", frames); }; };
    auto noteOff = [] (LoopTimeFixture& f, int l) { f.trigger (l, false); };
    auto noteOn = [] (LoopTimeFixture& f, int l) { f.trigger (l, true); };
    // Trigger writes fall between blocks, so a note-off at block 2 acts from frame 256 exactly.
    // The attack starts at gain 0 on frame 0 and reaches 1 at frame 16.
    const ScriptCase cases[] = {
        {"a 16-frame attack ramps in steps of 1/16",
         attack (16),
         {},
         2,
         [] (int i) { return Expected{double (i), juce::jmin (1.0, i / 16.0)}; }},
        {"without attack and release a note-off silences and stops the next block",
         release (0),
         {{2, noteOff}},
         4,
         [] (int i) { return i < 256 ? Expected{double (i)} : silent; },
         false},
        {"a 64-frame release ramps down in steps of 1/64, then the loop stops",
         release (64),
         {{2, noteOff}},
         4,
         [] (int i)
         {
             if (i < 256)
                 return Expected{double (i)};
             // Frame 256 still has full gain, frame 319 has 1/64, and frame 320 is the first
             // silent one. The read position runs on through the release.
             return i < 320 ? Expected{double (i), 1.0 - (i - 256) / 64.0} : silent;
         },
         false},
        {"a note-off during the attack releases from the level reached",
         [attack, release] (LoopTimeFixture& f, int l)
         {
             // Long enough that the note-off at frame 128 finds the attack unfinished.
             attack (1000) (f, l);
             release (64) (f, l);
         },
         {{1, noteOff}},
         3,
         [] (int i)
         {
             if (i < 128)
                 return Expected{double (i), i / 1000.0};
             // The attack has reached 128 / 1000 = 0.128, and the release scales that level: frame
             // 160, halfway through, has gain 0.064. A release starting from full gain would jump
             // up at frame 128.
             return i < 192 ? Expected{double (i), 0.128 * (1.0 - (i - 128) / 64.0)} : silent;
         },
         false},
        {"a note-on during the release restarts from the loop begin",
         release (220),
         {{2, noteOff}, {3, noteOn}},
         5,
         [] (int i)
         {
             if (i < 256)
                 return Expected{double (i)};
             // The note-on comes after 128 of the 220 release frames, with the gain still near
             // 0.42, so the loop is restarted while it sounds and not after it has stopped.
             if (i < 384)
                 return Expected{double (i), 1.0 - (i - 256) / 220.0};
             // Back at sample frame 0 and at full gain at once, since load set the attack to 0.
             return Expected{double (i - 384)};
         }},
    };
    runScripts (cases);
}

TEST (LoopTimeOnTheEngine, SliceValuesChangeAtTheirSliceStarts)
{
    // The mode goes first because the number of values in the list follows it, as the last test
    // here checks; the list is then emptied and filled with one value per slice.
    auto slices = [] (const char* target, std::vector<double> values)
    {
        return [=] (LoopTimeFixture& f, int l)
        {
            f.setInt (l, juce::String (target) + ".snapMode", (int)values.size ());
            auto* list = f.loopParam (l, juce::String (target) + ".slices")->getValueList ();
            list->clear ();
            for (double v : values)
                list->addNew ()->setAsDouble (v);
        };
    };
    const ScriptCase cases[] = {
        {"gain slices scale their quarter of the loop",
         [slices] (LoopTimeFixture& f, int l)
         {
             f.setInt (l, "gainRamp", 0); // gain steps instead of its 50-frame ramp
             slices ("gain", {1.0, 0.5, 0.25, 0.75}) (f, l);
         },
         {},
         16,
         [] (int i)
         {
             const double gains[] = {1.0, 0.5, 0.25, 0.75};
             // Output frame 250 is the first with gain 0.5, and so is frame 1250 in the second
             // pass: the values start over with the loop.
             return Expected{double (i % 1000), gains[(i % 1000) / 250]};
         }},
        {"entering a reversed slice mirrors the read position, leaving it keeps it",
         slices ("reverse", {0, 1, 0, 0}),
         {},
         16,
         [] (int i)
         {
             const int k = i % 1000;
             // Output frame 250 jumps to sample frame 500 and frame 499 reads 749: the slice takes
             // the mirrored quarter, running upward within it. Frame 500 then reads 500, as if no
             // slice had been reversed.
             return Expected{double (k >= 250 && k < 500 ? k + 250 : k)};
         }},
    };
    runScripts (cases);
}

TEST (LoopTimeOnTheEngine, EachTargetCombinesItsSliceBaseAndFineValues)
{
    // Nothing is triggered or rendered for these: the combined value has to follow from the
    // parameter writes alone.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, double>> writes; // in order
        const char* target;
        double expected;
    };
    // Factors multiply and are then limited: 10000 * 4 would be 40000 and stops at 20000, while
    // 10000 * 0.25 stays 2500. Balance adds instead: 0.3 + 0.9 is 1.2, held at 1. Pitch-Speed
    // takes the master tempo over the source's, 120 / 100 = 1.2; a source tempo of 0 leaves the
    // factor at 1.
    const Case cases[] = {
        {"filter frequency up to its maximum",
         {{"filterFrequency.xyMode", 10000.0}, {"filterFrequency.slices", 4.0}},
         "filterFrequency",
         20000.0},
        {"filter frequency down",
         {{"filterFrequency.xyMode", 10000.0}, {"filterFrequency.slices", 0.25}},
         "filterFrequency",
         2500.0},
        {"filter gain", {{"filterGain.xyMode", 0.5}, {"filterGain.slices", 0.5}}, "filterGain", 0.25},
        {"gain: slice x base x velocity",
         {{"gain.xyMode", 0.70794576}, {"gain.fine", 1.0}, {"gain.slices", 2.0}},
         "gain",
         2.0 * 0.70794576},
        {"balance adds and clamps", {{"balance.xyMode", 0.3}, {"balance.slices", 0.9}}, "balance", 1.0},
        {"resampling follows the tempo in Pitch-Speed",
         {{"resamplingMode", 3}, {"sourceBpm", 100.0}, {"resamplingRatio.slices", 1.0}},
         "resamplingRatio",
         1.2},
        {"resampling without a source tempo",
         {{"resamplingMode", 3}, {"sourceBpm", 0.0}, {"resamplingRatio.slices", 1.0}},
         "resamplingRatio",
         1.0},
    };
    LoopTimeFixture f; // master tempo 120
    for (int index = 0; index < (int)std::size (cases); ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE (c.name);
        // Writes the parameter's own value, also for the slices, whereas the slice tests fill its
        // value list.
        for (const auto& [name, value] : c.writes)
            f.set (index, name, value);
        pumpMessagesFor (5); // the tempo inputs are followed on the message thread
        EXPECT_NEAR (f.loopParam (index, c.target)->getValue ()->getAsDouble (), c.expected, 1e-6);
    }

    // "resamplingSliceSum": the mean of the reciprocal resampling factors, 0 without slices.
    auto* list = f.loopParam (0, "resamplingRatio.slices")->getValueList ();
    list->clear ();
    for (double v : {1.0, 1.0, 2.0, 2.0})
        list->addNew ()->setAsDouble (v);
    // The reciprocals are 1, 1, 0.5 and 0.5; their sum of 3 over four slices is 0.75.
    EXPECT_DOUBLE_EQ (f.loopParam (0, "resamplingSliceSum")->getValue ()->getAsDouble (), 0.75);
    list->clear ();
    EXPECT_DOUBLE_EQ (f.loopParam (0, "resamplingSliceSum")->getValue ()->getAsDouble (), 0.0);
}

TEST_F (PreparedEngine, TriggerSyncStartsSecondLoopsOnTheMastersQuarterBarGrid)
{
    auto& f = *shared;
    f.param ("master.triggerPlayMode")->getValue ()->setAsBool (true);
    pumpMessagesFor (20);
    // The file name is all that sets loop 2 apart from the other loaded loops, and it makes this
    // one the one-shot used further down.
    f.loopParam (2, "fileName")->getValue ()->setFromString ("drums/hit_s_.wav");
    auto& master = *f.engine->getMasterChain ();
    auto& sync = master.getSyncSource ();
    auto& timeline = master.getMasterTimeline ();
    auto* second = f.engine->getLoop (1);

    // The first loop starts at once and restarts the bar grid.
    timeline.setPosition (1.5);
    f.engine->requestLoopTriggered (0, true, 1.0f);
    f.renderMaster (512);
    EXPECT_TRUE (f.engine->getLoop (0)->isPlaying ());
    EXPECT_EQ (sync.getNumSyncLoops (), 1);
    const double blockBars = timeline.getTimeScale () * 512;
    // The position was 1.5 before the block. Ending up at exactly one block's length shows that it
    // went back to 0 at the block's start and not somewhere inside it.
    EXPECT_NEAR (timeline.getPosition (), blockBars, 1e-9);

    // A second one triggered at bar 3.1 waits for 3.25: the sync event fired at 3.0 and
    // re-timed itself there.
    timeline.setPosition (2.95);
    // Starts before bar 3 so that the rendering passes over 3.0 and the sync event really fires
    // there.
    while (timeline.getPosition () < 3.1)
        f.renderMaster (512);
    EXPECT_DOUBLE_EQ (sync.getSyncEvent ().getTime (), 3.25);
    f.trigger (1, true); // from the message thread, as a path binding writes it
    f.renderMaster (512);
    // Triggered but not playing is the waiting state: the note-on has been taken up, the start has
    // not come.
    EXPECT_TRUE (second->isTriggered ());
    EXPECT_FALSE (second->isPlaying ());
    // The limit at 3.5, the next grid point, ends the test with a failure instead of looping
    // forever if the start never comes.
    while (!second->isPlaying () && timeline.getPosition () < 3.5)
        f.renderMaster (512);
    EXPECT_TRUE (second->isPlaying ());
    EXPECT_GE (timeline.getPosition (), 3.25);
    // The position is read after the block has moved it on. At or past 3.25 now and before 3.25
    // one block earlier means that the loop started in the very block holding the grid point.
    EXPECT_LT (timeline.getPosition () - blockBars, 3.25);
    EXPECT_EQ (sync.getNumSyncLoops (), 2);

    // A one-shot never joins the list; with two listed it waits like the others.
    f.trigger (2, true);
    f.renderMaster (512);
    EXPECT_EQ (sync.getNumSyncLoops (), 2);
    EXPECT_FALSE (f.engine->getLoop (2)->isPlaying ());

    // A note-off takes a loop out of the list at the next block.
    f.trigger (1, false);
    // The write alone changes nothing in the list; it is the rendered block that removes the loop,
    // leaving loop 0.
    EXPECT_EQ (sync.getNumSyncLoops (), 2);
    f.renderMaster (512);
    EXPECT_EQ (sync.getNumSyncLoops (), 1);
}

TEST_F (PreparedEngine, NoteOnAndNoteOffBlocksAllocateNothing)
{
    auto& f = *shared;
    // Lets whatever a first block or waiting messages still have to set up happen before anything
    // is counted.
    f.renderMaster (512);
    pumpMessagesFor (5);

    // Loops played one after the other, pairs together; the message thread delivers the
    // change reports between blocks, as it does while the host plays.
    const std::vector<std::vector<int>> chords{{8}, {9, 10}, {15}, {11, 12}, {13, 14}};
    for (const auto& chord : chords)
        for (bool on : {true, false})
        {
            std::size_t allocations = 0;
            {
                // Counts the requests and two blocks only. The count is copied out before the
                // scope ends, so that the checks and the message delivery below, which may
                // allocate, stay out of it.
                AllocationCounter counter;
                for (int loop : chord)
                    f.engine->requestLoopTriggered (loop, on, 0.8f);
                f.renderMaster (512);
                f.renderMaster (512);
                allocations = counter.count ();
            }
            EXPECT_EQ (allocations, 0u) << "loop " << chord.front () << (on ? " on" : " off");
            EXPECT_EQ (f.engine->getLoop (chord.front ())->isTriggered (), on);
            pumpMessagesFor (2);
        }
}

TEST_F (PreparedEngine, TriggerWritesOnTheMessageThreadTakeEffectWhileBlocksRender)
{
    auto& f = *shared;
    // The test writes to loops 20 to 23.
    constexpr int first = 20;
    auto& sync = f.engine->getMasterChain ()->getSyncSource ();

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    // Nothing up to the join may return early, so no fatal assert belongs there: destroying a
    // std::thread that is still joinable ends the program.
    std::thread audio (
        [&]
        {
            while (!done.load ())
            {
                f.renderMaster (512);
                ++blocks;
            }
        });
    // The fixed seed repeats the same writes in each run; how they fall among the blocks still
    // varies.
    juce::Random random (27);
    // Goes on past 400 writes until 100 blocks have been rendered, so the two threads overlap even
    // when the audio thread starts late.
    for (int n = 0; n < 400 || blocks.load () < 100; ++n)
    {
        f.trigger (first + random.nextInt (4), random.nextBool ());
        if (n % 8 == 0)
            std::this_thread::yield ();
    }
    // Leaves a known state whatever the random writes did: loops 20 and 22 on, 21 and 23 off.
    for (int i = 0; i < 4; ++i)
        f.trigger (first + i, i % 2 == 0);
    done.store (true);
    // From here on this thread renders, and two threads must not render the same engine at once.
    audio.join ();

    // The last writes are taken up at the next block.
    f.renderMaster (512);
    f.renderMaster (512);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (f.engine->getLoop (first + i)->isPlaying (), i % 2 == 0) << i;
    // The two loops left on, and no remains of those switched on and off before.
    EXPECT_EQ (sync.getNumSyncLoops (), 2);
}

TEST (LoopTimeThreads, SliceModeChangesWhilePlayingSwapWholeEventSets)
{
    LoopTimeFixture f;
    auto& loop = f.load (0);
    f.trigger (0, true);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            // A buffer of its own, as the fixture's render would also append to out for as long as
            // the thread runs.
            juce::AudioBuffer<float> block (2, timeBlock);
            while (!done.load ())
            {
                loop.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, timeBlock));
                ++blocks;
            }
        });
    // On a loaded machine the audio thread may start late: the changes go on until it
    // has rendered a good number of blocks among them.
    const int modes[] = {1, 2, 4, 8, 16, 32, 64, 3, 12};
    for (int n = 0; n < 60 || blocks.load () < 50; ++n)
    {
        if (n % 8 == 0)
            std::this_thread::yield ();
        const int mode = modes[n % (int)std::size (modes)];
        f.setInt (0, "gain.snapMode", mode);
        f.setInt (0, "reverse.snapMode", mode);
    }
    // Written while the other thread may still be rendering, so the final set is swapped in under
    // the same conditions as the others.
    f.setInt (0, "gain.snapMode", 12);
    done.store (true);
    audio.join ();

    SliceSequencer* gain = nullptr;
    for (auto* s : loop.getAllSliceSequencers ())
        if (s->getTarget ()->getName () == "gain")
            gain = s;
    // Fatal because the pointer is used next; leaving the test here is possible since the thread
    // has already been joined.
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getNumSliceEvents (), 12);
    // The events and the values have to agree in number, with nothing left over from a larger
    // mode.
    EXPECT_EQ (gain->getSlicesParameter ()->getValueList ()->size (), 12);
    EXPECT_TRUE (loop.isPlaying ());
}
