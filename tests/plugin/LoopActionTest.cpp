/*
 * Runs the actions that clear, copy, move, paste, map and load loops through the undo manager and
 * checks the loops after perform, undo and redo. Mute and solo live in two places, as flags in the
 * loop's state and as bits in the mixer, so the tests look at both. Most tests start from the same
 * two filled loops and compare with state strings taken right after the filling. The remaining
 * tests cover indices outside the range, an undo that fails halfway, and the job that keeps a
 * moved sample alive for a while.
 */
#include "plugin/actions/ChromaticMapAction.h"
#include "plugin/actions/ClearKeyAction.h"
#include "plugin/actions/CopyLoopAction.h"
#include "plugin/actions/LoadUsersampleDbAction.h"
#include "plugin/actions/MoveLoopAction.h"
#include "plugin/actions/PasteLoopParametersAction.h"
#include "plugin/actions/PreventSampleDeallocationJob.h"
#include "plugin/actions/SamplerMapAction.h"
#include "plugin/actions/SliceMapAction.h"
#include "tests/plugin/ActionTestSupport.h"

#include <functional>

namespace
{
using sonivo::test::PlayerInstanceFixture;

/** Loop 3 holds sample A at gain 0.5 and is muted; loop 10 holds sample B at gain 0.8 and is
    soloed. */
class LoopActionFixture : public PlayerInstanceFixture
{
protected:
    // The two loops differ in sample, gain and mute or solo, so a mix-up of source and target
    // shows in each of these. Returns void because ASSERT_TRUE leaves the function without a
    // value.
    void fillTwoLoops ()
    {
        ASSERT_TRUE (loadSample (3, sampleA));
        ASSERT_TRUE (loadSample (10, sampleB));
        set (3, "gain.xyMode", 0.5);
        set (10, "gain.xyMode", 0.8);
        mixer ().setLoopMuted (3, true);
        mixer ().setLoopSoloed (10, true);
        // Taken last, after the gains and the mixer calls, because an undo has to bring back
        // exactly this state.
        before3 = loopState (3);
        before10 = loopState (10);
    }

    /** The loop's flags and the mixer's bits agree. */
    void expectBitsFollowFlags (int loop)
    {
        SCOPED_TRACE (loop);
        EXPECT_EQ (mixer ().isLoopSoloed (loop), flag (loop, "soloed"));
        EXPECT_EQ (mixer ().isLoopMuted (loop), flag (loop, "muted"));
    }

    juce::String before3, before10;
};

// One row of the table. The perform check runs twice, after the perform and again after the redo,
// so it must hold for both.
struct ActionCase
{
    const char* name;
    // Makes a new action on each call. The undo manager takes ownership of it in perform.
    std::function<juce::UndoableAction*(LoopActionFixture&)> make;
    std::function<void (LoopActionFixture&)> expectPerformed;
    std::function<void (LoopActionFixture&)> expectUndone;
};

// The parameter is an index into actionCases. ActionCase is declared earlier and knows only
// LoopActionFixture, so the lambdas cast its reference to this class to get at the protected
// members made public here. The cast holds because only tests of this class pass themselves in.
class LoopActionTable : public LoopActionFixture, public ::testing::WithParamInterface<int>
{
public:
    // Members the table's lambdas reach.
    using LoopActionFixture::before10;
    using LoopActionFixture::before3;
    using LoopActionFixture::editLoopIndex;
    using LoopActionFixture::engine;
    using LoopActionFixture::expectBitsFollowFlags;
    using LoopActionFixture::flag;
    using LoopActionFixture::loopState;
    using LoopActionFixture::mixer;
    using LoopActionFixture::number;
    using LoopActionFixture::sampleA;
    using LoopActionFixture::sampleB;
    using LoopActionFixture::text;
};

// A new row is picked up by the suite below without further changes. Rows rely on fillTwoLoops
// having run: loop 3 is muted with gain 0.5, loop 10 is soloed with gain 0.8.
const ActionCase actionCases[] = {
    {"Clear",
     [] (LoopActionFixture& f)
     { return new ClearKeyAction (static_cast<LoopActionTable&> (f).engine, 3); },
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         EXPECT_EQ (t.text (3, "fileName"), "");
         // Clearing must reach the engine's full default state, not just an empty file name.
         EXPECT_EQ (t.loopState (3), t.engine->getDefaultLoopState ()->toString ());
         EXPECT_FALSE (t.mixer ().isLoopMuted (3));
         EXPECT_FALSE (t.flag (3, "trigger"));
     },
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         EXPECT_EQ (t.loopState (3), t.before3);
         EXPECT_TRUE (t.mixer ().isLoopMuted (3)); // silent again, not only shown muted
     }},
    {"Copy 3 to 10",
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         // The target comes first and the source last, with the edit index between them.
         // MoveLoopAction takes target, source and then the edit index.
         return new CopyLoopAction (t.engine, 10, t.editLoopIndex (), 3);
     },
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         EXPECT_EQ (t.text (10, "fileName"), t.sampleA.getFullPathName ());
         EXPECT_DOUBLE_EQ (t.number (10, "gain.xyMode"), 0.5);
         EXPECT_EQ (t.editLoopIndex ()->getValue ()->getAsInt (), 10);
         EXPECT_TRUE (t.mixer ().isLoopMuted (10));
         // Loop 10 was soloed before. The copy replaces its solo with the source's state along
         // with everything else.
         EXPECT_FALSE (t.mixer ().isLoopSoloed (10));
         EXPECT_EQ (t.loopState (3), t.before3);
         EXPECT_TRUE (t.mixer ().isLoopMuted (3));
     },
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         EXPECT_EQ (t.loopState (10), t.before10);
         EXPECT_TRUE (t.mixer ().isLoopSoloed (10));
         EXPECT_FALSE (t.mixer ().isLoopMuted (10));
     }},
    {"Move 3 to 10",
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         return new MoveLoopAction (t.engine, 10, 3, t.editLoopIndex ());
     },
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         EXPECT_EQ (t.text (10, "fileName"), t.sampleA.getFullPathName ());
         EXPECT_DOUBLE_EQ (t.number (10, "gain.xyMode"), 0.5);
         EXPECT_TRUE (t.mixer ().isLoopMuted (10));
         // This is where a move differs from a copy: the source ends up in the default state and
         // loses its mute.
         EXPECT_EQ (t.loopState (3), t.engine->getDefaultLoopState ()->toString ());
         EXPECT_FALSE (t.mixer ().isLoopMuted (3));
         EXPECT_EQ (t.editLoopIndex ()->getValue ()->getAsInt (), 10);
     },
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         EXPECT_EQ (t.loopState (10), t.before10);
         EXPECT_EQ (t.loopState (3), t.before3);
         EXPECT_TRUE (t.mixer ().isLoopMuted (3));
         EXPECT_TRUE (t.mixer ().isLoopSoloed (10));
     }},
    {"Paste 3's settings onto 10",
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         // The settings are saved to XML when the action is made, so loop 3 has to be filled by
         // then.
         SharedXmlDocument::Ptr copied (
             new SharedXmlDocument (tvnControllableToolbox::saveControllableToXml (
                 t.engine->getLoop (3)->getControllable ())));
         return new PasteLoopParametersAction (t.engine, 10, copied);
     },
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         // Pasting leaves the target's sample in place. Only the settings come from loop 3, such
         // as its gain of 0.5.
         EXPECT_EQ (t.text (10, "fileName"), t.sampleB.getFullPathName ());
         EXPECT_DOUBLE_EQ (t.number (10, "gain.xyMode"), 0.5);
         EXPECT_TRUE (t.mixer ().isLoopMuted (10)); // the pasted mute sounds, not only shows
     },
     [] (LoopActionFixture& f)
     {
         auto& t = static_cast<LoopActionTable&> (f);
         EXPECT_EQ (t.loopState (10), t.before10);
         EXPECT_TRUE (t.mixer ().isLoopSoloed (10));
     }},
};

TEST_P (LoopActionTable, PerformUndoAndRedoChangeAndRestoreTheLoops)
{
    const auto& c = actionCases[GetParam ()];
    SCOPED_TRACE (c.name);
    // Has to come before make, as the paste row reads loop 3 while building its action.
    fillTwoLoops ();

    ASSERT_TRUE (undoManager ().perform (c.make (*this)));
    c.expectPerformed (*this);
    // Both loops are checked after each step, because an action on one can touch the mixer bits of
    // the other.
    for (int loop : {3, 10})
        expectBitsFollowFlags (loop);

    ASSERT_TRUE (undoManager ().undo ());
    ASSERT_TRUE (undoManager ().canRedo ()); // the undo succeeded: the history was kept
    c.expectUndone (*this);
    for (int loop : {3, 10})
        expectBitsFollowFlags (loop);

    ASSERT_TRUE (undoManager ().redo ());
    // A failed redo would have dropped the history, so being able to undo shows that it went
    // through.
    ASSERT_TRUE (undoManager ().canUndo ());
    c.expectPerformed (*this);
    for (int loop : {3, 10})
        expectBitsFollowFlags (loop);
}

INSTANTIATE_TEST_SUITE_P (Actions, LoopActionTable,
                          ::testing::Range (0, (int)std::size (actionCases)),
                          [] (const auto& info)
                          {
                              // Test names may hold only letters, digits and underscores, so
                              // everything else is dropped: "Copy 3 to 10" becomes "Copy3to10".
                              // Row names must still differ from each other after that.
                              auto name =
                                  juce::String (actionCases[info.param].name)
                                      .retainCharacters ("abcdefghijklmnopqrstuvwxyz"
                                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
                              return name.toStdString ();
                          });

TEST_F (LoopActionFixture, UndoOfAClearGivesTheSampleBackAndRedoTakesAFreshSnapshot)
{
    fillTwoLoops ();
    ASSERT_TRUE (undoManager ().perform (new ClearKeyAction (engine, 3)));
    // The frame count is read only once the loop has settled, as samples are prepared on another
    // thread.
    ASSERT_TRUE (waitUntilSettled (3));
    EXPECT_EQ (sampleFrames (3), 0);

    ASSERT_TRUE (undoManager ().undo ());
    ASSERT_TRUE (waitUntilSettled (3));
    // The undo brings back the audio itself, all 22050 frames, and not merely the file name.
    EXPECT_EQ (sampleFrames (3), 22050);

    // Changed after the undo: the redo's snapshot holds this value, not the first perform's.
    set (3, "gain.xyMode", 0.25);
    ASSERT_TRUE (undoManager ().redo ());
    EXPECT_EQ (text (3, "fileName"), "");
    ASSERT_TRUE (undoManager ().undo ());
    // The first perform saw 0.5 and the redo saw 0.25. Getting 0.25 back shows that the second
    // undo used the snapshot taken by the redo.
    EXPECT_DOUBLE_EQ (number (3, "gain.xyMode"), 0.25);
}

TEST_F (LoopActionFixture, ACopyTakesTheSoloOfItsSourceAndUndoingAClearOfASoloedKeySolosItAgain)
{
    fillTwoLoops ();
    // Loop 3 takes the solo over from loop 10, so the copy below has a soloed source.
    mixer ().setLoopSoloed (3, true);
    ASSERT_TRUE (undoManager ().perform (new CopyLoopAction (engine, 20, editLoopIndex (), 3)));
    EXPECT_TRUE (mixer ().isLoopSoloed (20));
    EXPECT_FALSE (mixer ().isLoopSoloed (3)); // solo stays exclusive
    EXPECT_FALSE (flag (3, "soloed"));

    // Without a new transaction the clear would join the copy, and the undo would take back both.
    undoManager ().beginNewTransaction ("Clear");
    ASSERT_TRUE (undoManager ().perform (new ClearKeyAction (engine, 20)));
    EXPECT_FALSE (mixer ().isLoopSoloed (20));
    EXPECT_FALSE (flag (20, "soloed"));
    ASSERT_TRUE (undoManager ().undo ());
    EXPECT_TRUE (flag (20, "soloed"));
    EXPECT_TRUE (mixer ().isLoopSoloed (20));
}

TEST_F (LoopActionFixture, ActionsWithAnIndexOutsideTheLoopsFailAndChangeNothing)
{
    fillTwoLoops ();
    auto* edit = editLoopIndex ();
    // Functions rather than finished actions, because perform takes ownership and deletes an
    // action that fails. Targets and sources are each tried outside the range, with 72 above it
    // and negative numbers below.
    const std::function<juce::UndoableAction*()> cases[] = {
        [&] { return new ClearKeyAction (engine, -1); },
        [&] { return new ClearKeyAction (engine, 72); },
        [&] { return new CopyLoopAction (engine, 72, edit, 3); },
        [&] { return new CopyLoopAction (engine, 10, edit, -1); },
        [&] { return new CopyLoopAction (engine, 10, edit, 72); },
        [&] { return new MoveLoopAction (engine, 10, 72, edit); },
        [&] { return new MoveLoopAction (engine, 10, -3, edit); },
        [&] { return new MoveLoopAction (engine, -1, 3, edit); },
        [&]
        {
            return new PasteLoopParametersAction (
                engine, 72, new SharedXmlDocument (juce::XmlElement ("state")));
        },
        [&] { return new ChromaticMapAction (engine, 72, 3); },
        [&] { return new SamplerMapAction (engine, -2, 3); },
        [&] { return new SliceMapAction (engine, 10, 72, 0); },
        [&] { return new LoadUsersampleDbAction (engine, 72, nullptr); },
    };
    // One baseline serves all the cases, since none of them may change the engine or leave a job
    // in the queue.
    const auto state = engineState ();
    const int queued = engine->getSampleManager ()->getPreparationThread ().getNumQueuedJobs ();
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FALSE (undoManager ().perform (cases[i]()));
        // The undo manager keeps only actions whose perform succeeded, so the history stays empty.
        EXPECT_FALSE (undoManager ().canUndo ());
        EXPECT_EQ (engineState (), state);
        // Filling the loops did not move the edit index. A failed copy or move must not move it
        // either, even where the target 10 is valid and only the source is wrong.
        EXPECT_EQ (editLoopIndex ()->getValue ()->getAsInt (), 0);
        EXPECT_EQ (engine->getSampleManager ()->getPreparationThread ().getNumQueuedJobs (),
                   queued);
    }
    EXPECT_TRUE (mixer ().isLoopMuted (3));
    EXPECT_TRUE (mixer ().isLoopSoloed (10));
}

/** A move whose restore of the target fails. */
class MoveWithFailingTargetRestore : public MoveLoopAction
{
public:
    using MoveLoopAction::MoveLoopAction;

protected:
    int restoreLoopState (SonivoLoop& loop, int index, const juce::XmlElement& state) override
    {
        // The inherited loopIndex is the target of the move, loop 10 in the test below. Returning
        // 1 without calling the base reports a failure and leaves the target as the move made it,
        // while the source is still restored normally.
        if (index == loopIndex)
            return 1;
        return MoveLoopAction::restoreLoopState (loop, index, state);
    }
};

TEST_F (LoopActionFixture, UndoOfAMoveRestoresTheSourceEvenWhenTheTargetsRestoreFails)
{
    fillTwoLoops ();
    ASSERT_TRUE (undoManager ().perform (
        new MoveWithFailingTargetRestore (engine, 10, 3, editLoopIndex ())));
    // Makes sure that the move really emptied loop 3, otherwise the restore checked below would
    // prove nothing.
    ASSERT_EQ (text (3, "fileName"), "");

    undoManager ().undo ();
    EXPECT_FALSE (undoManager ().canRedo ()); // the failed undo dropped the history
    // The source must come back in full although the target's restore failed, or the user's sample
    // settings would be lost.
    EXPECT_EQ (loopState (3), before3);
    EXPECT_TRUE (mixer ().isLoopMuted (3));
    EXPECT_EQ (text (10, "fileName"), sampleA.getFullPathName ()); // the failed part stays
}

TEST_F (LoopActionFixture, AMoveHoldsTheSourcesPreparedSampleForThreeSeconds)
{
    fillTwoLoops ();
    // This pointer holds a reference of its own, so the sample stays alive for the whole test and
    // its count can be read at any time.
    PreparedSample::Ptr moved = engine->getLoop (3)->getSampleSource ().getCurrentSample ();
    ASSERT_NE (moved, nullptr);
    const int references = moved->getReferenceCount ();
    auto& queue = engine->getSampleManager ()->getPreparationThread ();

    // Taken before the perform, so the measured time covers the whole wait.
    const auto start = juce::Time::getMillisecondCounterHiRes ();
    ASSERT_TRUE (undoManager ().perform (new MoveLoopAction (engine, 10, 3, editLoopIndex ())));
    EXPECT_EQ (moved->getReferenceCount (), references + 1); // the queued job's
    EXPECT_GE (queue.getNumQueuedJobs (), 1);

    // Waits until the whole queue is empty, for 20 seconds at most, which leaves ample room beyond
    // the three seconds of the hold.
    ASSERT_TRUE (
        sonivo::test::pumpMessagesUntil ([&] { return queue.getNumQueuedJobs () == 0; }, 20000));
    // The bound lies 100 ms below three seconds to leave room for timer differences.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes () - start, 2900.0);
}

TEST (PreventSampleDeallocationJobTest, HoldsItsSampleUntilItRunsAndMovesNoProgress)
{
    // The count starts at 1 for this pointer, rises to 2 while the job holds the sample, and
    // returns to 1 after perform even though the job object still exists.
    PreparedSample::Ptr sample (
        new PreparedSample ("held", nullptr, std::make_unique<juce::AudioBuffer<float>> (2, 8),
                            std::make_unique<juce::AudioBuffer<float>> (2, 8)));
    SamplePreparationJob::Ptr job (new PreventSampleDeallocationJob (sample, 1234));
    EXPECT_EQ (job->notBeforeMs, 1234);
    EXPECT_EQ (sample->getReferenceCount (), 2);
    // A weight of 0 keeps the job from counting towards the loading progress.
    EXPECT_EQ (job->getProgressWeight (), 0);
    // Called directly and not through the queue, so the start time of 1234 is merely stored and
    // nothing waits for it.
    job->perform (nullptr);
    EXPECT_EQ (sample->getReferenceCount (), 1);
    EXPECT_EQ (job->resultCode, 1);
}

TEST_F (LoopActionFixture, UndoOfALoadedUsersampleBringsBackTheKeyAndItsSoloBit)
{
    fillTwoLoops ();
    // Loop 10 plays pitch slices that the dropped loop, from a userbank saved before loops kept
    // pitch and formant slices, does not have.
    param (10, "pitchSemitones.snapMode")->getValue ()->setAsInt (2);
    param (10, "pitchSemitones.slices")->getValueList ()->getItem (1)->setAsDouble (5.0);
    // The slice was written straight into the value list, so the listeners are told separately.
    param (10, "pitchSemitones.slices")->notifyListeners (false);
    // The snapshot from fillTwoLoops is older than the pitch slices set above, so it is taken
    // again for the undo check.
    before10 = loopState (10);
    // The drop code's XML for one key: loop 10 gets sample A, soloed, with only the base of its
    // pitch (no combined "pitchSemitones", as a state edited by another program may have it).
    auto state = std::make_unique<juce::XmlElement> ("state");
    auto* c = state->createNewChildElement ("c");
    c->setAttribute ("prefix", "engine");
    // Solo is false and mute is true here, the reverse of loop 10's present flags, so both mixer
    // bits have to flip on the perform and flip back on the undo.
    for (const auto& [name, value] :
         {std::pair<const char*, juce::String>{"loop10.fileName", sampleA.getFullPathName ()},
          {"loop10.soloed", "false"},
          {"loop10.muted", "true"},
          {"loop10.pitchSemitones.xyMode", "7"}})
    {
        auto* p = c->createNewChildElement ("p");
        p->setAttribute ("name", name);
        p->setAttribute ("value", value);
    }
    // The action takes over the XML, so it cannot be used here afterwards.
    ASSERT_TRUE (
        undoManager ().perform (new LoadUsersampleDbAction (engine, 10, std::move (state))));
    EXPECT_EQ (text (10, "fileName"), sampleA.getFullPathName ());
    EXPECT_TRUE (flag (10, "adjusting"));
    // The XML names no slices, so the 5.0 set earlier must not survive the load: each slice has to
    // be back at 0.
    for (auto* item : param (10, "pitchSemitones.slices")->getValueList ()->getItems ())
        EXPECT_EQ (item->getAsDouble (), 0.0);
    // The XML gives the pitch only as the xyMode value of 7. The stretch source must still play 7
    // semitones, so the combined value has to be worked out from the base.
    EXPECT_NEAR (engine->getLoop (10)
                     ->getSampleSource ()
                     .getPreRenderChain ()
                     .getStretchSource ()
                     .findParameter ("pitchSemitones")
                     ->getValue ()
                     ->getAsDouble (),
                 7.0, 1e-9);
    EXPECT_TRUE (mixer ().isLoopMuted (10));
    EXPECT_FALSE (mixer ().isLoopSoloed (10));

    ASSERT_TRUE (undoManager ().undo ());
    // The comparison covers the slices and the snap mode as well, since they are part of the state
    // recorded just before the load.
    EXPECT_EQ (loopState (10), before10);
    EXPECT_TRUE (mixer ().isLoopSoloed (10));
    EXPECT_FALSE (mixer ().isLoopMuted (10));
}
} // namespace
