#include "tests/engine/LoopTimeTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace sonivo::test;

namespace
{
constexpr int timelineSampleFrames = 1000;

/** A loop of 1000 frames with an attack of 0 (full level at once), rendered in 64-frame
    blocks. */
struct TimelineFixture : ::testing::Test
{
    TimelineFixture ()
    {
        loop = new TimeLoop (snap, timelineSampleFrames);
        loop->envelope->envelopeAttack.value.set (0);
    }
    void param (tvnControllableHandle::FloatParamDefHandle& h, double v)
    {
        h.def->getValue ()->setAsDouble (v);
    }
    EndOfLoopEvent& end () { return *loop->endOfLoop; }

    SnapFactoryAdapter snap;
    TimeLoop::Ptr loop;
};

/** A loop timeline over a length and a ratio parameter of its own. */
struct TimelineOverParameters
{
    tvnControllableHandle::IntParamDefHandle length { "totalLength" };
    tvnControllableHandle::FloatParamDefHandle ratio { "resamplingLengthRatio" };
    SonivoLoopTimeline::Ptr timeline { new SonivoLoopTimeline (length.def, ratio.def) };
};
} // namespace

TEST (SonivoLoopTimeline, CountsInFractionsOfTheSampleAtTheLengthRatio)
{
    tvnControllableHandle::IntParamDefHandle length ("totalLength");
    tvnControllableHandle::FloatParamDefHandle ratio ("resamplingLengthRatio");
    const SonivoLoopTimeline::Ptr timeline (new SonivoLoopTimeline (length.def, ratio.def));

    struct Case
    {
        int length;
        double ratio;
        double scale;
        int framesToHalf;
    };
    for (const auto& c : {Case{1000, 1.0, 0.001, 500}, Case{1000, 2.0, 0.002, 250},
                          Case{441, 0.5, 0.5 / 441.0, 441}})
    {
        SCOPED_TRACE (c.length);
        length.value.set (c.length);
        ratio.value.set (c.ratio);
        timeline->setPosition (0.0);
        EXPECT_DOUBLE_EQ (timeline->getTimeScale (), c.scale);
        EXPECT_EQ (timeline->samplesUntil (0.5), c.framesToHalf);
        timeline->advanceBy (c.framesToHalf);
        EXPECT_NEAR (timeline->getPosition (), 0.5, 1e-12);
        // Ahead means after the point one output frame back.
        EXPECT_TRUE (timeline->isAhead (0.5 - 0.5 * c.scale));
        EXPECT_FALSE (timeline->isAhead (0.5 - 1.5 * c.scale));
    }

    // No sample: no scale, no distance, no movement, and so no event is ever reached (the
    // farthest too: a time beyond the sample end was once taken as due).
    length.value.set (0);
    timeline->setPosition (0.25);
    EXPECT_EQ (timeline->getTimeScale (), -1.0);
    EXPECT_EQ (timeline->samplesUntil (0.5), -1);
    timeline->advanceBy (100);
    EXPECT_EQ (timeline->getPosition (), 0.25);
    for (double time : {0.0, 0.25, 0.5, 1.0, 16.0})
        EXPECT_FALSE (timeline->isAhead (time)) << time;
}

TEST (SonivoLoopTimeline, ItsSearchMeasureGivesExactlyItsOwnAnswers)
{
    // A queue's search reads the measure once and answers every event from it; any
    // difference from isAhead or samplesUntil would fire an event a frame early or late.
    TimelineOverParameters parts;
    auto& timeline = *parts.timeline;

    // Position, then sample frames and length ratio; 0 frames: no sample.
    const std::tuple<double, int, double> cases[] = {
        {0.0, 176400, 1.0},   {0.9999, 176400, 1.0}, {0.5, 1000, 2.0}, {0.25, 441, 0.5},
        {0.1, 44100, 1.0 / 3.0}, {0.71, 7, 3.0},     {0.25, 0, 1.0},   {0.0625, 176400, 0.8}};
    const double times[] = {0.0, 0.0625, 0.1, 0.25, 0.25 + 1e-9, 0.5, 0.71, 0.9999, 1.0, 16.0};
    for (const auto& [at, frames, lengthRatio] : cases)
    {
        SCOPED_TRACE (juce::String (frames) + " frames, ratio " + juce::String (lengthRatio) +
                      " at " + juce::String (at));
        parts.length.value.set (frames);
        parts.ratio.value.set (lengthRatio);
        timeline.setPosition (at);
        tvnControllableAudio::AudioEventTimeline::ScaledMeasure measure;
        ASSERT_TRUE (timeline.getScaledMeasure (measure));
        // Half an output frame either side of each time as well: the rounding edges.
        const double frame = frames > 0 ? lengthRatio / frames : 0.0;
        for (double time : times)
            for (double t : {time, time - 0.5 * frame, time + 0.5 * frame, time - frame})
            {
                const bool ahead = timeline.isAhead (t);
                EXPECT_EQ (measure.isAhead (t), ahead) << t;
                if (ahead)
                {
                    EXPECT_EQ (measure.samplesUntil (t), timeline.samplesUntil (t)) << t;
                }
            }
    }
}

TEST_F (TimelineFixture, EventsDescribeThemselvesAndFireByPriorityAtOneTime)
{
    EXPECT_EQ (end ().describe (), "EndOfLoopEvent (Priority=3)");
    EXPECT_EQ (loop->endOfSample->describe (), "EndOfSampleEvent (Priority=2)");
    EXPECT_EQ (loop->singleShotEnd->describe (), "SingleShotEndEvent (Priority=3)");

    // The loop plays the whole sample from 0.5: its end event shares 0.5 with a slice start.
    // At the sample end the end-of-loop event (3) fires before the end-of-sample event (2).
    param (end ().beginLoopFraction, 0.5);
    param (end ().endLoopFraction, 0.5);
    loop->recordEvents = true;
    LoopRun run (*loop, 64);
    loop->setTrigger (true);
    run.render (40);

    ASSERT_GE (loop->fired.size (), 2);
    EXPECT_EQ (loop->fired[0], "EndOfLoopEvent (Priority=3)");
    EXPECT_EQ (loop->fired[1], "EndOfSampleEvent (Priority=2)");

    param (end ().endLoopFraction, 1.0);
    loop->fired.clear ();
    run.render (20);
    ASSERT_FALSE (loop->fired.isEmpty ());
    EXPECT_EQ (loop->fired[0], "EndOfLoopEvent (Priority=3)");
    // Back at the begin, the sample end was not reached.
    EXPECT_FALSE (loop->fired.contains ("EndOfSampleEvent (Priority=2)"));
}

TEST_F (TimelineFixture, TheLoopEndChangesTheAudioOnlyWhenItMovesOrWritesSomething)
{
    struct Case
    {
        const char* name;
        double timelinePosition;
        int readPosition;
        double nextBegin; // below 0: none pending
        bool changes;
    };
    // The loop plays the whole sample (begin 0, end 0), already applied.
    const Case cases[] = {
        { "at its begin, read position there", 0.0, 0, -1.0, false },
        { "within a frame of its begin", 0.0004, 0, -1.0, false },
        { "away from its begin", 0.5, 0, -1.0, true },
        { "read position elsewhere", 0.0, 4, -1.0, true },
        { "a next range pending", 0.0, 0, 0.25, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        param (end ().beginLoopFraction, 0.0);
        param (end ().endLoopFraction, 0.0);
        param (end ().nextBeginLoop, 0.0);
        param (end ().nextLoopLength, 1.0);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return end ().nextEndLoop.value.get () == 0.0; }));
        end ().fire (); // applies the range

        loop->timeline->setPosition (c.timelinePosition);
        loop->positionParameter ()->getValue ()->setAsInt (c.readPosition);
        if (c.nextBegin >= 0.0)
            param (end ().nextBeginLoop, c.nextBegin);
        EXPECT_EQ (end ().changesAudio (), c.changes);
    }
}

TEST (EndOfSampleEvent, TheWrapChangesTheAudioUnlessTheLoopingSourceWrapsByItself)
{
    struct Case
    {
        bool looping;
        int readPosition;
        bool changes;
    };
    const Case cases[] = {
        { true, 1000, false }, // read exactly to its end: goes on at 0 by itself
        { true, 0, false },
        { true, 1004, true }, // read past the end: sent back 4 frames
        { true, 996, true },
        { false, 1000, true }, // silence past the end without looping
    };
    juce::AudioBuffer<float> sample (2, 1000);
    sample.clear ();
    tvnControllableAudio::MemoryAudioSource::Ptr source (new tvnControllableAudio::MemoryAudioSource ());
    source->setBuffer (&sample, false);
    auto* position = source->findParameter ("nextReadPosition");
    auto* looping = source->findParameter ("sourceLooping");
    const EndOfSampleEvent::Ptr wrap (
        new EndOfSampleEvent (position, source->findParameter ("totalLength"), looping));
    const EndOfSampleEvent::Ptr withoutSource (new EndOfSampleEvent (position));
    // Written as the source writes it while rendering, past the parameter's range if it reads on.
    tvnControllableLib::IntShortcutValue readPosition;
    readPosition.attach (position->getValue ());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.readPosition) + (c.looping ? " looping" : " not looping"));
        looping->getValue ()->setAsBool (c.looping);
        readPosition.set (c.readPosition);
        ASSERT_EQ (readPosition.get (), c.readPosition);
        EXPECT_EQ (wrap->changesAudio (), c.changes);
        EXPECT_TRUE (withoutSource->changesAudio ());
    }
}

TEST_F (TimelineFixture, NextRangeValuesFollowEachOther)
{
    param (end ().nextBeginLoop, 0.75);
    param (end ().nextLoopLength, 0.5);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return end ().nextEndLoop.value.get () == 0.25; }));

    // A begin of 1.0 is the sample start.
    param (end ().nextBeginLoop, 1.0);
    param (end ().nextLoopLength, 1.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return end ().nextEndLoop.value.get () == 1.0; }));
    loop->timeline->setPosition (0.3);
    end ().fire ();
    EXPECT_EQ (end ().beginLoopFraction.value.get (), 0.0);
    EXPECT_EQ (loop->position (), 0.0);
}

TEST_F (TimelineFixture, ARangeSetDirectlyBecomesTheNextRange)
{
    struct Case
    {
        double begin, end, nextBegin, nextLength;
    };
    for (const auto& c :
         {Case{0.5, 0.25, 0.5, 0.75}, Case{0.25, 0.25, 0.25, 1.0}, Case{0.25, 0.75, 0.25, 0.5}})
    {
        SCOPED_TRACE (c.begin);
        param (end ().beginLoopFraction, c.begin);
        param (end ().endLoopFraction, c.end);
        end ().fire ();
        EXPECT_DOUBLE_EQ (end ().nextBeginLoop.value.get (), c.nextBegin);
        EXPECT_DOUBLE_EQ (end ().nextLoopLength.value.get (), c.nextLength);
        // Adopted, so the next loop end finds nothing pending.
        end ().fire ();
        EXPECT_DOUBLE_EQ (end ().beginLoopFraction.value.get (), c.begin);
        EXPECT_DOUBLE_EQ (end ().endLoopFraction.value.get (), c.end);
        EXPECT_NEAR (loop->position (), c.begin, 1e-12);
        EXPECT_EQ (loop->readPosition (), (int)(c.begin * timelineSampleFrames));
    }
}

TEST_F (TimelineFixture, ABeginWithinOneFrameDoesNotMoveTheTimeline)
{
    param (end ().beginLoopFraction, 0.5);
    const double nearBegin = 0.5 + 0.4 / timelineSampleFrames;
    loop->timeline->setPosition (nearBegin);
    end ().fire ();
    EXPECT_EQ (loop->position (), nearBegin);
    EXPECT_EQ (loop->readPosition (), 500);
    loop->timeline->setPosition (0.5 + 1.0 / timelineSampleFrames);
    end ().fire ();
    EXPECT_EQ (loop->position (), 0.5);
}

TEST_F (TimelineFixture, ABeginOfOneSetDirectlyCountsAsTheSampleStart)
{
    // As a restored state sets it. Taken as it stands, the loop would move to the sample end,
    // where the end-of-sample event sends it to 0, where its end sends it back, forever.
    param (end ().beginLoopFraction, 1.0);
    param (end ().endLoopFraction, 0.0);
    loop->timeline->setPosition (0.3);
    end ().fire ();
    ASSERT_EQ (end ().beginLoopFraction.value.get (), 0.0);
    ASSERT_EQ (loop->position (), 0.0);

    LoopRun run (*loop, 64);
    loop->setTrigger (true);
    run.render (20);
    EXPECT_FLOAT_EQ (run.out[999], 0.999f);
    EXPECT_FLOAT_EQ (run.out[1000], 0.0f);
    EXPECT_FLOAT_EQ (run.out[1001], 0.001f);
}

TEST_F (TimelineFixture, WithoutASampleTheRangeIsAppliedButNothingMoves)
{
    loop->source->setBuffer (nullptr, false);
    loop->timeline->setPosition (0.4);
    param (end ().nextBeginLoop, 0.25);
    end ().fire ();
    EXPECT_EQ (end ().beginLoopFraction.value.get (), 0.25);
    EXPECT_EQ (loop->position (), 0.4);
    EXPECT_EQ (loop->timeline->getTimeScale (), -1.0);
    EXPECT_EQ (loop->timeline->samplesUntil (0.5), -1);
}

TEST_F (TimelineFixture, APendingRangeAppliesExactlyAtTheLoopEnd)
{
    LoopRun run (*loop, 64);
    loop->setTrigger (true);
    run.render (4);
    // Half the sample from its middle, asked for while the loop plays its first pass.
    param (end ().nextBeginLoop, 0.5);
    param (end ().nextLoopLength, 0.25);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return end ().nextEndLoop.value.get () == 0.75; }));
    EXPECT_EQ (end ().beginLoopFraction.value.get (), 0.0);
    run.render (30);

    const auto& out = run.out;
    for (int i : {0, 1, 500, 999})
        EXPECT_FLOAT_EQ (out[(size_t)i], (float)i / timelineSampleFrames) << i;
    // The first pass ends at the sample end; the next frame is the new begin, and the new
    // loop of 250 frames repeats from there.
    EXPECT_FLOAT_EQ (out[1000], 0.5f);
    EXPECT_FLOAT_EQ (out[1249], 0.749f);
    EXPECT_FLOAT_EQ (out[1250], 0.5f);
    EXPECT_FLOAT_EQ (out[1500], 0.5f);
    EXPECT_EQ (end ().endLoopFraction.value.get (), 0.75);
}

TEST_F (TimelineFixture, ASingleShotLoopStopsAtItsEndOnlyAfterPlaying)
{
    end ().loopingEnabled.value.set (false);
    LoopRun run (*loop, 64);
    // Its end (0, the sample end) is also where it starts: nothing has played there yet.
    loop->setTrigger (true);
    run.render (1);
    EXPECT_TRUE (loop->isPlaying ());
    run.render (20);

    EXPECT_FALSE (loop->isPlaying ());
    EXPECT_FALSE (loop->trigger.value.get ());
    // The loop's render silences the whole block in which the loop stopped (frames 960 on).
    EXPECT_FLOAT_EQ (run.out[959], 0.959f);
    for (size_t i = 960; i < run.out.size (); ++i)
        ASSERT_EQ (run.out[i], 0.0f) << i;
    EXPECT_EQ (loop->readPosition (), 0);
}

TEST_F (TimelineFixture, PlayingThroughRangesAllocatesNothing)
{
    LoopRun run (*loop, 64);
    param (end ().beginLoopFraction, 0.5);
    param (end ().endLoopFraction, 0.25);
    loop->setTrigger (true);
    run.out.reserve (64 * 200);
    run.render (40);
    AllocationCounter counter;
    run.render (100);
    EXPECT_EQ (counter.count (), 0u);
}
