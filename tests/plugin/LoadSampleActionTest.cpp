/*
 * Performs the action that loads a sample into a loop and checks what it does to pitch, formant
 * and the intonix settings. Each test sets up the loop and, where needed, the prelisten chain
 * whose settings the action may take over, then runs the action through the undo manager. The
 * loop's state as a string, taken before the perform, is what an undo must bring back exactly. The
 * instance limit is a setting shared by the whole process, so the fixture fixes it at 4 and puts
 * the old value back at the end.
 */
#include "plugin/actions/ChromaticMapAction.h"
#include "plugin/actions/LoadSampleFromFileAction.h"
#include "tests/engine/PrelistenTestSupport.h"
#include "tests/plugin/ActionTestSupport.h"

namespace
{
using sonivo::test::PlayerInstanceFixture;
using sonivo::test::PrelistenLibrary;

// Exists for the order of construction. Base classes are built before members, in the order they
// are listed, so the library has to sit in a base ahead of PlayerInstanceFixture to exist when
// that one's constructor receives it.
struct PrelistenLibraryHolder
{
    PrelistenLibrary prelisten;
};

/** A player instance over a library with one soundbank of tonal, drum and effect loops. */
class LoadSampleFixture : public PrelistenLibraryHolder, public PlayerInstanceFixture
{
protected:
    // The library is moved out of the holder here, so tests name its samples through the static
    // url function and do not go through the holder.
    LoadSampleFixture () : PlayerInstanceFixture (std::move (prelisten.library))
    {
        auto& limit = *SonivoSettings::getInstance ()->maxIntonixInstanceCount.def->getValue ();
        savedLimit = limit.getAsInt ();
        // Four matches loops 60 to 63, which the tests switch on to fill the limit.
        limit.setAsInt (4);
    }
    ~LoadSampleFixture () override
    {
        SonivoSettings::getInstance ()->maxIntonixInstanceCount.def->getValue ()->setAsInt (
            savedLimit);
    }

    tvnControllableAPI::Parameter* prelistenParam (const juce::String& name)
    {
        // An unknown name is recorded as a failure that shows the name, and null is returned.
        auto* p = engine->getPrelistenChain ()->getControllable ()->findParameter (name);
        EXPECT_NE (p, nullptr) << name;
        return p;
    }
    bool intonixOn (int loop) { return flag (loop, "intonix.isEnabled"); }
    void switchIntonix (int loop, bool on)
    {
        param (loop, "intonix.isEnabled")->getValue ()->setAsBool (on);
    }

    // The default of -13 semitones lies just outside the octave, which leaves the loop's pitch and
    // formant as they are. The action takes formant before semitones, the reverse of this helper.
    // The new action belongs to whoever receives it, here the undo manager through perform.
    LoadSampleFromFileAction* load (int loop, const juce::String& url, int semitones = -13,
                                    double formant = 1.0, bool* limitReached = nullptr,
                                    AbstractLoopAction* followUp = nullptr)
    {
        return new LoadSampleFromFileAction (engine, loop, editLoopIndex (), url, limitReached,
                                             formant, semitones, followUp);
    }

    int savedLimit = 0;
};

TEST_F (LoadSampleFixture, LoadingSetsTheSampleAndAppliesOnlyWholeSemitonesWithinAnOctave)
{
    const auto url = PrelistenLibrary::url ("Loops/06pno120_C_1.wav");
    struct Case
    {
        int semitones;
        double formant;
        int expectedSemitones;
        double expectedFormant;
    };
    // The loop starts at 5 semitones and formant 1.25. With -13 or 13 both values stay, even
    // though a formant of 0.8 is passed. The edges -12 and 12 still count as inside, and there the
    // given formant is applied as well.
    for (const auto& c : {Case{-13, 0.8, 5, 1.25}, Case{0, 1.0, 0, 1.0}, Case{12, 0.8, 12, 0.8},
                          Case{-12, 1.25, -12, 1.25}, Case{13, 0.8, 5, 1.25}})
    {
        SCOPED_TRACE (c.semitones);
        // With an empty history the next perform opens a new transaction, so the undo below takes
        // back this case's load and nothing else.
        undoManager ().clearUndoHistory ();
        param (8, "pitchSemitones.xyMode")->getValue ()->setAsInt (5);
        set (8, "formantFactor.xyMode", 1.25);
        const auto before = loopState (8);

        ASSERT_TRUE (undoManager ().perform (load (8, url, c.semitones, c.formant)));
        EXPECT_EQ (text (8, "fileName"), url);
        EXPECT_EQ (param (8, "pitchSemitones.xyMode")->getValue ()->getAsInt (),
                   c.expectedSemitones);
        EXPECT_NEAR (number (8, "formantFactor.xyMode"), c.expectedFormant, 1.0e-6);
        EXPECT_EQ (editLoopIndex ()->getValue ()->getAsInt (), 8);

        ASSERT_TRUE (undoManager ().undo ());
        EXPECT_EQ (loopState (8), before);
    }
    // The undo goes back to a loop without a file, and that must still hold once the background
    // work for the loads has finished.
    ASSERT_TRUE (waitUntilSettled (8));
    EXPECT_EQ (text (8, "fileName"), "");
}

TEST_F (LoadSampleFixture, TheKeyTakesOverThePrelistenIntonixUnlessExcludedOrAtTheLimit)
{
    // The prelisten chain corrects with its own settings.
    prelistenParam ("intonix.isEnabled")->getValue ()->setAsBool (true);
    // These values differ from those the loop is given below, so it shows whether they were taken
    // over.
    prelistenParam ("intonix.sensitivityFactor")->getValue ()->setAsDouble (0.25);
    prelistenParam ("intonix.rootPitch")->getValue ()->setAsInt (7);

    struct Case
    {
        const char* name;
        juce::String url;
        int otherLoopsOn;
        bool limitReached, intonixOn;
    };
    // The limit is 4. With three other loops on, the key becomes the fourth and is switched on;
    // with four it stays off and the flag is set. Drums and the user file also run with four loops
    // on, but the flag must stay false there: they are excluded anyway, so the limit is not the
    // reason.
    const Case cases[] = {
        {"tonal, below the limit", PrelistenLibrary::url ("Loops/01sub120_C_1.wav"), 3, false,
         true},
        {"tonal, at the limit", PrelistenLibrary::url ("Loops/01sub120_C_1.wav"), 4, true, false},
        {"drums", PrelistenLibrary::url ("Loops/03drm120_Groove_1.wav"), 4, false, false},
        {"effects", PrelistenLibrary::url ("Loops/04amb120_Air_1.wav"), 0, false, false},
        {"user file", sampleA.getFullPathName (), 4, false, false},
        {"unknown soundbank sample", "sonivo:Nowhere/Loops/x.wav", 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Switches on the first otherLoopsOn of loops 60 to 63 and switches the rest off, which
        // also undoes the previous case. For 3 these are loops 60, 61 and 62.
        for (int loop = 60; loop < 64; ++loop)
            switchIntonix (loop, loop - 60 < c.otherLoopsOn);
        // Lets messages set off by the switches run before the state is recorded, so that they do
        // not change the loop in the middle of the case.
        sonivo::test::pumpMessagesFor (50);
        // The key must start with intonix off, because a key that has it on keeps its own
        // settings.
        switchIntonix (12, false);
        set (12, "intonix.sensitivityFactor", 0.5);
        const auto before = loopState (12);

        // Starts as the opposite of the expected value, so an action that does not write the flag
        // fails in every case.
        bool limitReached = !c.limitReached;
        undoManager ().beginNewTransaction ();
        ASSERT_TRUE (undoManager ().perform (load (12, c.url, -13, 1.0, &limitReached)));
        EXPECT_EQ (limitReached, c.limitReached);
        EXPECT_EQ (intonixOn (12), c.intonixOn);
        // The prelisten settings were taken over in every case; only the switch may end off.
        EXPECT_DOUBLE_EQ (number (12, "intonix.sensitivityFactor"), 0.25);
        EXPECT_EQ (param (12, "intonix.rootPitch")->getValue ()->getAsInt (), 7);
        sonivo::test::pumpMessagesFor (50);
        EXPECT_EQ (intonixOn (12), c.intonixOn); // the loop's own limit check agrees

        ASSERT_TRUE (undoManager ().undo ());
        EXPECT_EQ (loopState (12), before);
    }
}

TEST_F (LoadSampleFixture, AKeyWithIntonixOnKeepsItsSettingsButGoesOffForAnExcludedSample)
{
    prelistenParam ("intonix.isEnabled")->getValue ()->setAsBool (true);
    prelistenParam ("intonix.sensitivityFactor")->getValue ()->setAsDouble (0.25);
    // Loop 12 is the only loop switched on here, so the limit of 4 plays no part in either load.
    switchIntonix (12, true);
    set (12, "intonix.sensitivityFactor", 0.75);

    ASSERT_TRUE (
        undoManager ().perform (load (12, PrelistenLibrary::url ("Loops/06pno120_C_1.wav"))));
    EXPECT_TRUE (intonixOn (12));
    EXPECT_DOUBLE_EQ (number (12, "intonix.sensitivityFactor"), 0.75);

    undoManager ().beginNewTransaction ();
    ASSERT_TRUE (
        undoManager ().perform (load (12, PrelistenLibrary::url ("Loops/03drm120_Groove_1.wav"))));
    // Only the switch goes off. The key's own 0.75 stays and is not replaced by the prelisten
    // chain's 0.25.
    EXPECT_FALSE (intonixOn (12));
    EXPECT_DOUBLE_EQ (number (12, "intonix.sensitivityFactor"), 0.75);
}

TEST_F (LoadSampleFixture,
        TheLimitFlagIsWrittenByTheFirstPerformOnlyAndThePrelistenSettingsAreThoseOfTheDrop)
{
    prelistenParam ("intonix.isEnabled")->getValue ()->setAsBool (true);
    prelistenParam ("intonix.sensitivityFactor")->getValue ()->setAsDouble (0.25);
    // Fills the limit, so the first perform has a reason to set the caller's flag.
    for (int loop = 60; loop < 64; ++loop)
        switchIntonix (loop, true);

    auto callersFlag = std::make_unique<bool> (false);
    ASSERT_TRUE (undoManager ().perform (
        load (12, PrelistenLibrary::url ("Loops/01sub120_C_1.wav"), -13, 1.0, callersFlag.get ())));
    EXPECT_TRUE (*callersFlag);

    // The caller's variable is long gone when the user redoes; the redo must not write it.
    *callersFlag = false;
    // Changed between the perform and the redo: a redo that read the prelisten chain again would
    // give 0.9 instead of 0.25.
    prelistenParam ("intonix.sensitivityFactor")->getValue ()->setAsDouble (0.9);
    ASSERT_TRUE (undoManager ().undo ());
    ASSERT_TRUE (undoManager ().redo ());
    EXPECT_FALSE (*callersFlag);
    EXPECT_DOUBLE_EQ (number (12, "intonix.sensitivityFactor"), 0.25);
}

TEST_F (LoadSampleFixture, AFollowUpMapIsPerformedWithTheLoadAndUndoneWithIt)
{
    const auto url = PrelistenLibrary::url ("Loops/06pno120_C_1.wav");
    const auto before = loopState (30);
    // The load itself leaves the pitch alone, since it is given -13, so the -7 found afterwards
    // can only come from the map.
    ASSERT_TRUE (undoManager ().perform (
        load (30, url, -13, 1.0, nullptr, new ChromaticMapAction (engine, 30, -7))));
    EXPECT_EQ (text (30, "fileName"), url);
    EXPECT_EQ (param (30, "pitchSemitones.xyMode")->getValue ()->getAsInt (), -7);

    ASSERT_TRUE (undoManager ().undo ());
    EXPECT_EQ (loopState (30), before);
    // One undo has emptied the history: the load and its follow-up form a single step.
    EXPECT_FALSE (undoManager ().canUndo ());
}
} // namespace
