/*
 * Runs the chromatic, sampler and slice map actions through the player's undo manager and checks
 * the parameters they leave on the target loop. A snapshot of the loop's saved state, taken before
 * the action, is the measure for undo: after one undo the state has to match it text for text. The
 * slice tests must call prepareSlices first, since the action reads its grid from loop 3 and its
 * snap modes from the edited loop 20.
 */
#include "plugin/actions/ChromaticMapAction.h"
#include "plugin/actions/SamplerMapAction.h"
#include "plugin/actions/SliceMapAction.h"
#include "tests/plugin/ActionTestSupport.h"

#include <cmath>

namespace
{
using sonivo::test::PlayerInstanceFixture;

class LoopMapFixture : public PlayerInstanceFixture
{
protected:
    /** Loop 3 gets a grid of four divisions; the edited loop (20) other snap modes. */
    void prepareSlices ()
    {
        param (3, "loopSnapMode")->getValue ()->setAsInt (4);
        ASSERT_EQ (param (3, "loopSnapTimes")->getValueList ()->size (), 5);
        // The edited loop gets 8 where the source has 4, so a test can tell which of the two a
        // target took its snap mode from.
        param (20, "loopSnapMode")->getValue ()->setAsInt (8);
        param (20, "reverse.snapMode")->getValue ()->setAsInt (2);
        editLoopIndex ()->getValue ()->setAsInt (20);
        ASSERT_EQ (engine->getDispatcher ()->getEditLoopIndex (), 20);
        ASSERT_EQ (param (20, "loopSnapMode")->getValue ()->getAsInt (), 8);
    }

    // The undo manager takes ownership of the action. A transaction of its own means that one undo
    // reverses just this action; when the action's perform fails, the result is false and no step
    // is recorded.
    bool performAlone (juce::UndoableAction* action)
    {
        undoManager ().beginNewTransaction ();
        return undoManager ().perform (action);
    }
};

TEST_F (LoopMapFixture, AChromaticMapTransposesTheKeyAndPreparesItsSampleAgain)
{
    const auto before = loopState (30);
    ASSERT_TRUE (performAlone (new ChromaticMapAction (engine, 30, -12)));
    EXPECT_EQ (param (30, "pitchSemitones.xyMode")->getValue ()->getAsInt (), -12);
    EXPECT_TRUE (flag (30, "adjusting"));

    // Nothing else of the key changed.
    auto after = juce::parseXML (loopState (30));
    auto* pitch =
        after->getChildByName ("c")->getChildByAttribute ("name", "pitchSemitones.xyMode");
    ASSERT_NE (pitch, nullptr);
    // Puts the old pitch into the new state, so the comparison below fails on any other
    // difference.
    pitch->setAttribute ("value", juce::parseXML (before)
                                      ->getChildByName ("c")
                                      ->getChildByAttribute ("name", "pitchSemitones.xyMode")
                                      ->getStringAttribute ("value"));
    EXPECT_EQ (after->toString (), before);

    ASSERT_TRUE (undoManager ().undo ());
    EXPECT_EQ (loopState (30), before);
}

TEST_F (LoopMapFixture, ASamplerMapPlaysTheKeyBySpeedAtTheRatioOfItsDistance)
{
    const auto before = loopState (30);
    ASSERT_TRUE (performAlone (new SamplerMapAction (engine, 30, 7)));
    sonivo::test::pumpMessagesFor (100); // the resampler follows "Pitch Speed"
    EXPECT_NEAR (number (30, "resamplingRatio.xyMode"), std::pow (2.0, 7.0 / 12.0), 1.0e-6);
    EXPECT_NEAR (number (30, "resamplingRatio.xyMode"), 1.4983, 1.0e-4);
    EXPECT_EQ (text (30, "timeStretchType"), "Pitch Speed");
    EXPECT_TRUE (flag (30, "freeMode"));

    ASSERT_TRUE (undoManager ().undo ());
    EXPECT_DOUBLE_EQ (number (30, "resamplingRatio.xyMode"), 1.0);
    EXPECT_FALSE (flag (30, "freeMode"));
    sonivo::test::pumpMessagesFor (100); // the stretch type follows the restored modes
    EXPECT_EQ (loopState (30), before);
    EXPECT_NE (text (30, "timeStretchType"), "Pitch Speed");
}

TEST_F (LoopMapFixture, ASliceMapPlaysOneSliceOfTheSourcesGridWithTheEditedLoopsSnapModes)
{
    prepareSlices ();
    struct Case
    {
        int slice;
        double begin, end, length, nextEnd;
    };
    // Four divisions give slices a quarter long. Slice 0 runs from 0.0 to 0.25; slice 3 starts at
    // 0.75 and its end is written as 0.0, not 1.0, while its length stays 0.25.
    for (const auto& c : {Case{0, 0.0, 0.25, 0.25, 0.25}, Case{3, 0.75, 0.0, 0.25, 0.0}})
    {
        SCOPED_TRACE (c.slice);
        const int target = 40 + c.slice;
        const auto before = loopState (target);
        ASSERT_TRUE (performAlone (new SliceMapAction (engine, target, 3, c.slice)));
        EXPECT_DOUBLE_EQ (number (target, "beginLoopFraction"), c.begin);
        EXPECT_DOUBLE_EQ (number (target, "endLoopFraction"), c.end);
        EXPECT_DOUBLE_EQ (number (target, "nextLoopLength"), c.length);
        EXPECT_DOUBLE_EQ (number (target, "nextEndLoop"), c.nextEnd);
        EXPECT_EQ (param (target, "loopSnapMode")->getValue ()->getAsInt (), 8);
        EXPECT_EQ (param (target, "reverse.snapMode")->getValue ()->getAsInt (), 2);

        ASSERT_TRUE (undoManager ().undo ());
        EXPECT_EQ (loopState (target), before);
    }
}

TEST_F (LoopMapFixture, ASliceMapOverAGridWithoutSlicesChangesNothing)
{
    prepareSlices ();
    auto* grid = param (3, "loopSnapTimes")->getValueList ();
    const auto state = engineState ();
    // A slice index outside the grid names no slice either.
    for (int slice : {-1, 4, 5})
    {
        SCOPED_TRACE (slice);
        EXPECT_FALSE (performAlone (new SliceMapAction (engine, 30, 3, slice)));
        EXPECT_EQ (engineState (), state);
    }
    // A restored state may leave a grid of one entry (or none): there is no slice to play.
    for (int entries : {1, 0})
    {
        SCOPED_TRACE (entries);
        grid->clear ();
        for (int i = 0; i < entries; ++i)
            grid->addDouble (0.0);
        // Taken again, because emptying the grid has itself changed the engine.
        const auto cleared = engineState ();
        EXPECT_FALSE (performAlone (new SliceMapAction (engine, 30, 3, 0)));
        EXPECT_FALSE (undoManager ().canUndo ());
        EXPECT_EQ (engineState (), cleared);
    }
}
} // namespace
