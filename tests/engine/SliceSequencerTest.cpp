#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/looptime/LoopValueCombination.h"
#include "engine/looptime/ResamplingSliceSequencer.h"
#include "engine/looptime/ReverseSliceSequencer.h"
#include "engine/looptime/SliceEvent.h"
#include "tests/engine/LoopTimeTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sonivo::test;

namespace
{
constexpr int sliceSampleFrames = 1000;

std::vector<double> valuesOf (tvnControllableAPI::Parameter& p)
{
    std::vector<double> out;
    for (auto* v : p.getValueList ()->getItems ())
        out.push_back (v->getAsDouble ());
    return out;
}

void setValues (tvnControllableAPI::Parameter& p, const std::vector<double>& values)
{
    auto* list = p.getValueList ();
    list->clear ();
    for (double v : values)
        list->addNew ()->setAsDouble (v);
}

/** A 1000-frame loop at full level with a "gain" sequencer (registered as the loop does, with
    its base and fine values) and a reverse sequencer on a "reverse" flag. */
struct SliceFixture : ::testing::Test
{
    SliceFixture ()
    {
        loop = new TimeLoop (snap, sliceSampleFrames);
        loop->envelope->envelopeAttack.value.set (0);
        gain.minimum.set (0.0);
        gain.maximum.set (2.0);
        gain.defaultValue.set (1.0);
        gainFine.defaultValue.set (1.0);
        reverse.defaultValue.set (false);

        gainSequencer = new SliceSequencer (gain.def, *loop->getEventQueue (), snap);
        LoopValueCombination::addSliceSequencer (
            [this] (tvnControllableAPI::ParameterDef* p) { owner->addParameter (p, false); },
            loop->sequencers, gainSequencer.get (), gainBase.def, gainFine.def, 1.0, 0.0, 2.0);
        gainBase.value.set (0.5);

        reverseSequencer =
            new ReverseSliceSequencer (reverse.def, *loop->getEventQueue (), snap,
                                       loop->lengthParameter (), loop->positionParameter ());
        loop->sequencers.add (reverseSequencer.get ());
        reverseSequencer->rebuildSliceEvents ();
    }
    void setMode (SliceSequencer& s, int mode)
    {
        s.getSnapModeParameter ()->getValue ()->setAsInt (mode);
    }

    SnapFactoryAdapter snap;
    TimeLoop::Ptr loop;
    tvnControllableHandle::FloatParamDefHandle gain{"gain"};
    tvnControllableHandle::FloatParamDefHandle gainBase{"gain.xyMode"};
    tvnControllableHandle::FloatParamDefHandle gainFine{"gain.fine"};
    tvnControllableHandle::BoolParamDefHandle reverse{"reverse"};
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> owner{
        new tvnControllableLib::BasicControllable ()};
    SliceSequencer::Ptr gainSequencer;
    juce::ReferenceCountedObjectPtr<ReverseSliceSequencer> reverseSequencer;
};
} // namespace

TEST_F (SliceFixture, TheSnapModeGivesOneEventPerSliceAtItsStart)
{
    for (int mode : {16, 1, 4})
    {
        SCOPED_TRACE (mode);
        setMode (*gainSequencer, mode);
        ASSERT_EQ (gainSequencer->getNumSliceEvents (), mode);
        EXPECT_EQ (valuesOf (*gainSequencer->getSlicesParameter ()).size (), (size_t)mode);
        for (int k = 0; k < mode; ++k)
            EXPECT_DOUBLE_EQ (gainSequencer->getSliceEvent (k)->getTime (), (double)k / mode);
    }
    // Three end events, four gain slices and the reverse sequencer's sixteen.
    EXPECT_EQ (loop->getEventQueue ()->getNumEvents (), 3 + 4 + 16);
    EXPECT_EQ (gainSequencer->getSliceEvent (0)->describe (),
               "SliceEvent for gain.slices (Priority=2)");
    EXPECT_EQ (reverseSequencer->getSliceEvent (0)->describe (),
               "SliceEvent for reverse.slices (Priority=1)");
}

TEST_F (SliceFixture, ANewSliceCountStretchesOrThinsTheValues)
{
    setMode (*gainSequencer, 4);
    setValues (*gainSequencer->getSlicesParameter (), {0.1, 0.2, 0.3, 0.4});
    setMode (*gainSequencer, 8);
    EXPECT_EQ (valuesOf (*gainSequencer->getSlicesParameter ()),
               (std::vector<double>{0.1, 0.1, 0.2, 0.2, 0.3, 0.3, 0.4, 0.4}));
    setMode (*gainSequencer, 4);
    EXPECT_EQ (valuesOf (*gainSequencer->getSlicesParameter ()),
               (std::vector<double>{0.1, 0.2, 0.3, 0.4}));

    setMode (*reverseSequencer, 4);
    setValues (*reverseSequencer->getSlicesParameter (), {1, 0, 1, 0});
    setMode (*reverseSequencer, 8);
    EXPECT_EQ (valuesOf (*reverseSequencer->getSlicesParameter ()),
               (std::vector<double>{1, 1, 0, 0, 1, 1, 0, 0}));
    setMode (*reverseSequencer, 4);
    setValues (*reverseSequencer->getSlicesParameter (), {1, 0, 1, 0});
    setMode (*reverseSequencer, 2);
    EXPECT_EQ (valuesOf (*reverseSequencer->getSlicesParameter ()), (std::vector<double>{1, 1}));
}

TEST_F (SliceFixture, AnEmptyListGetsDefaultsForANewSliceCount)
{
    gainSequencer->getSlicesParameter ()->getValueList ()->clear ();
    reverseSequencer->getSlicesParameter ()->getValueList ()->clear ();
    setMode (*gainSequencer, 8);
    setMode (*reverseSequencer, 3);
    EXPECT_EQ (valuesOf (*gainSequencer->getSlicesParameter ()), std::vector<double> (8, 1.0));
    EXPECT_EQ (valuesOf (*reverseSequencer->getSlicesParameter ()), std::vector<double> (3, 0.0));
    EXPECT_EQ (gainSequencer->getNumSliceEvents (), 8);
}

TEST_F (SliceFixture, SliceValuesChangeAtTheirStartAndEqualValuesDoNotFire)
{
    setMode (*gainSequencer, 4);
    setMode (*reverseSequencer, 4);
    setValues (*gainSequencer->getSlicesParameter (), {1.0, 1.0, 2.0, 2.0});
    setValues (*reverseSequencer->getSlicesParameter (), {0, 1, 0, 0});
    loop->recordEvents = true;
    LoopRun run (*loop, 50);
    loop->setTrigger (true);
    run.render (5); // frames 0 .. 249
    EXPECT_EQ (gain.value.get (), 0.5);
    // Slice 1 repeats slice 0's value: no gain event fired.
    EXPECT_FALSE (loop->fired.contains ("SliceEvent for gain.slices (Priority=2)"));
    run.render (6); // through 0.25 and 0.5
    EXPECT_DOUBLE_EQ (gainSequencer->getSlicesParameter ()->getValue ()->getAsDouble (), 2.0);
    EXPECT_DOUBLE_EQ (gain.value.get (), 1.0); // slice × base × fine
    // At 0.5 the gain slice event (2) fires before the reverse one (1).
    const int g = loop->fired.indexOf ("SliceEvent for gain.slices (Priority=2)");
    const int r = loop->fired.indexOf ("SliceEvent for reverse.slices (Priority=1)", false, g);
    EXPECT_GE (g, 0);
    EXPECT_GT (r, g);

    // Entering the reversed slice 1 at 0.25 moves the read position to the mirrored point
    // 3/4 - 1/4; leaving it at 0.5 moves it back to the forward position.
    const auto& out = run.out;
    EXPECT_FLOAT_EQ (out[249], 0.249f);
    EXPECT_FLOAT_EQ (out[250], 0.5f);
    EXPECT_FLOAT_EQ (out[499], 0.749f);
    EXPECT_FLOAT_EQ (out[500], 0.5f);
    EXPECT_TRUE (reverse.value.get () == false);
    run.render (6);
    // Forward into forward (slice 3 at 0.75) leaves the position alone.
    EXPECT_FLOAT_EQ (run.out[749], 0.749f);
    EXPECT_FLOAT_EQ (run.out[750], 0.75f);
}

TEST_F (SliceFixture, AtOneTimeTheLoopEndFiresFirstThenSlicesThenReverseSlices)
{
    setMode (*gainSequencer, 2);
    setMode (*reverseSequencer, 2);
    setValues (*gainSequencer->getSlicesParameter (), {1.0, 2.0});
    setValues (*reverseSequencer->getSlicesParameter (), {0, 1});
    // The whole sample from 0.5: the loop end, a gain slice and a reverse slice all at 0.5.
    loop->endOfLoop->beginLoopFraction.value.set (0.5);
    loop->endOfLoop->endLoopFraction.value.set (0.5);
    loop->recordEvents = true;
    LoopRun run (*loop, 50);
    loop->setTrigger (true);
    run.render (2);
    ASSERT_GE (loop->fired.size (), 3);
    EXPECT_EQ (loop->fired[0], "EndOfLoopEvent (Priority=3)");
    EXPECT_EQ (loop->fired[1], "SliceEvent for gain.slices (Priority=2)");
    EXPECT_EQ (loop->fired[2], "SliceEvent for reverse.slices (Priority=1)");
}

TEST_F (SliceFixture, TheLoopEndWritesTheValueOfTheSliceHoldingTheBegin)
{
    setMode (*gainSequencer, 4);
    setValues (*gainSequencer->getSlicesParameter (), {0.5, 1.5, 0.25, 2.0});
    loop->endOfLoop->beginLoopFraction.value.set (0.3);
    loop->endOfLoop->fire ();
    EXPECT_DOUBLE_EQ (gainSequencer->getSlicesParameter ()->getValue ()->getAsDouble (), 1.5);
    EXPECT_DOUBLE_EQ (gain.value.get (), 0.75);

    // A begin on a slice start is left to that slice's event.
    loop->endOfLoop->beginLoopFraction.value.set (0.5);
    loop->endOfLoop->fire ();
    EXPECT_DOUBLE_EQ (gainSequencer->getSlicesParameter ()->getValue ()->getAsDouble (), 1.5);
}

TEST_F (SliceFixture, TheValueInsideASliceIsFoundForEveryPosition)
{
    // Rising starts (the snap grid): the slice starting last at or before the position holds
    // it, a start itself is left to its event, a position before every start counts as in
    // the first slice.
    struct Case
    {
        double position;
        bool found;
        double value;
    };
    auto check = [&] (const std::vector<Case>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.position);
            const juce::ScopedLock sl (gainSequencer->getLock ());
            double value = -1.0;
            EXPECT_EQ (gainSequencer->findValueInsideSlice (c.position, value), c.found);
            if (c.found)
            {
                EXPECT_DOUBLE_EQ (value, c.value);
            }
        }
    };
    setMode (*gainSequencer, 4);
    setValues (*gainSequencer->getSlicesParameter (), {0.5, 1.5, 0.25, 2.0});
    check ({{0.0, false, 0.0},
            {0.1, true, 0.5},
            {0.25, false, 0.0},
            {0.3, true, 1.5},
            {0.5, false, 0.0},
            {0.6, true, 0.25},
            {0.74, true, 0.25},
            {0.75, false, 0.0},
            {0.99, true, 2.0},
            {-0.1, true, 0.5}});

    // Out of order, the walk down from the last slice stops at the first start at or before
    // the position: slice 3 (from 0.25) holds everything from 0.25 on.
    auto* times = gainSequencer->getSnapTimesParameter ()->getValueList ();
    times->clear ();
    for (double t : {0.5, 0.0, 0.75, 0.25, 1.0})
        times->addNew ()->setAsDouble (t);
    gainSequencer->rebuildSliceEvents ();
    ASSERT_EQ (gainSequencer->getNumSliceEvents (), 4);
    ASSERT_DOUBLE_EQ (gainSequencer->getSliceEvent (0)->getTime (), 0.5);
    setValues (*gainSequencer->getSlicesParameter (), {0.5, 1.5, 0.25, 2.0});
    check ({{0.0, false, 0.0},
            {0.25, false, 0.0},
            {0.1, true, 1.5},
            {0.3, true, 2.0},
            {0.5, true, 2.0},
            {0.8, true, 2.0}});
}

TEST_F (SliceFixture, ModeChangesWhilePlayingSwapWholeEventSets)
{
    LoopRun run (*loop, 32);
    loop->setTrigger (true);
    const int ends = 3;
    const int reverseSlices = reverseSequencer->getNumSliceEvents ();
    std::atomic<bool> done{false};
    std::thread editor (
        [&]
        {
            const int modes[] = {4, 8, 16, 3, 64, 1};
            for (int i = 0; i < 300; ++i)
                setMode (*gainSequencer, modes[i % 6]);
            done = true;
        });
    // Every count the render thread sees is a whole set of one of the modes.
    bool onlyWholeSets = true;
    while (!done)
    {
        run.render (1);
        const int slices = loop->getEventQueue ()->getNumEvents () - ends - reverseSlices;
        onlyWholeSets = onlyWholeSets && (slices == 4 || slices == 8 || slices == 16 ||
                                          slices == 3 || slices == 64 || slices == 1);
    }
    editor.join ();
    EXPECT_TRUE (onlyWholeSets);
    EXPECT_EQ (gainSequencer->getNumSliceEvents (), 1);
    run.render (1);
}

TEST_F (SliceFixture, WhileAStateIsRestoredTheAudioThreadReadsOnlySavedSliceValues)
{
    // Two saved states of the sequencer, four slices each, no slice at the default (1.0): a
    // restore writes the new values beside the old ones and then takes the old ones out.
    setMode (*gainSequencer, 4);
    setValues (*gainSequencer->getSlicesParameter (), {0.5, 1.5, 0.5, 1.5});
    const auto first = tvnControllableToolbox::saveControllableToXml (gainSequencer.get ());
    setValues (*gainSequencer->getSlicesParameter (), {1.5, 0.5, 1.5, 0.5});
    const auto second = tvnControllableToolbox::saveControllableToXml (gainSequencer.get ());

    std::atomic<bool> done{false};
    std::thread editor (
        [&]
        {
            for (int i = 0; i < 400; ++i)
                tvnControllableToolbox::restoreControllableFromXml (gainSequencer.get (),
                                                                    i % 2 == 0 ? first : second);
            done = true;
        });
    // As the slice events read the list on the audio thread, under the sequencer's lock when
    // they get it: every item they meet holds a saved value, never a new item's default
    // before it took its value (nor an item being taken out).
    int looks = 0, strangers = 0;
    while (!done)
    {
        const juce::ScopedTryLock tl (gainSequencer->getLock ());
        if (!tl.isLocked ())
            continue;
        ++looks;
        for (auto* item : gainSequencer->getSlicesParameter ()->getValueList ()->getItems ())
            strangers += item->getAsDouble () != 0.5 && item->getAsDouble () != 1.5 ? 1 : 0;
    }
    editor.join ();
    EXPECT_GT (looks, 0);
    EXPECT_EQ (strangers, 0);
    EXPECT_EQ (valuesOf (*gainSequencer->getSlicesParameter ()),
               (std::vector<double>{1.5, 0.5, 1.5, 0.5}));
}

TEST_F (SliceFixture, FiringSliceEventsAllocatesNothing)
{
    setMode (*gainSequencer, 16);
    std::vector<double> values;
    for (int i = 0; i < 16; ++i)
        values.push_back (i % 2 == 0 ? 0.5 : 1.5);
    setValues (*gainSequencer->getSlicesParameter (), values);
    LoopRun run (*loop, 32);
    run.out.reserve (32 * 200);
    loop->setTrigger (true);
    run.render (40);
    AllocationCounter counter;
    run.render (100);
    EXPECT_EQ (counter.count (), 0u);
}

TEST_F (SliceFixture, AResamplingSliceEventRestartsTheResamplerAtItsSlice)
{
    const tvnControllableAudio::SliceAwareResampler::Ptr resampler (
        new tvnControllableAudio::SliceAwareResampler (loop->positionParameter (),
                                                       loop->lengthParameter ()));
    auto* queue = loop->getEventQueue ();
    queue->addEvent (resampler->getRepeatEvent ());
    auto* ratio = resampler->findParameter ("resamplingRatio");
    const SliceSequencer::Ptr sequencer (
        new ResamplingSliceSequencer (ratio, *queue, snap, *resampler));
    setMode (*sequencer, 4);
    sequencer->rebuildSliceEvents ();
    auto event = sequencer->getSliceEvent (1);
    auto* resamplerEvent = dynamic_cast<ResamplerSliceEvent*> (event.get ());
    ASSERT_NE (resamplerEvent, nullptr);
    EXPECT_EQ (&resamplerEvent->getResampler (), resampler.get ());
    EXPECT_EQ (event->getPriority (), 2);
    EXPECT_TRUE (event->isActive ()); // even with its slice's value current

    resampler->findParameter ("resamplingMode")->getValue ()->setAsInt (1);
    ratio->getValue ()->setAsDouble (2.0);
    resampler->setSilenced (true);
    loop->timeline->setPosition (0.25);
    event->fire ();
    EXPECT_DOUBLE_EQ (resampler->getSliceBeginTime (), 0.25);
    EXPECT_DOUBLE_EQ (resampler->getSliceLength (), 0.25);
    EXPECT_FALSE (resampler->isSilenced ());
    // Half a slice at ratio 2: the slice's audio ends at 0.375.
    EXPECT_DOUBLE_EQ (resampler->getRepeatEvent ()->getTime (), 0.375);
    EXPECT_EQ (loop->readPosition (), 250);
    queue->removeEvent (resampler->getRepeatEvent ());
}
