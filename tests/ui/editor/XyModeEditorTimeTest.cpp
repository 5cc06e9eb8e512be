#include "tests/ui/editor/HostedWavelensFixture.h"
#include "controllable/lib/AbstractParameter.h"
#include "ui/editor/WavelensTab.h"
#include "ui/editor/XyModeEditorTime.h"
#include "ui/player/SonivoPalette.h"

#include <atomic>
#include <map>
#include <utility>

#include <gtest/gtest.h>

using namespace sonivo::test;
using tvnControllableAPI::Parameter;

namespace
{
/** Counts the changes of a parameter as they happen (a direct listener). */
class ParameterWriteCounter : public tvnControllableAPI::ParameterChangeListener
{
public:
    explicit ParameterWriteCounter (Parameter* p) : parameter (p) { parameter->addListener (this, true); }
    ~ParameterWriteCounter () override { parameter->removeListener (this, true); }
    void parameterChanged (const Parameter::Ptr&) override { ++count; }

    Parameter::Ptr parameter;
    std::atomic<int> count{0};
};

/** The main view on the desktop, its loops' host parameters registered with a processor whose
    gestures are logged, loops 2, 5 and 7 selected (5 edited) and the time editor opened from
    its tab. */
class TimeEditor : public HostedWavelensFixture
{
protected:
    TimeEditor ()
    {
        for (auto* xy : editor->xyEditors)
            if (auto* found = dynamic_cast<XyModeEditorTime*> (xy))
                time = found;
        view->selectLoop (2);
        view->addLoopToSelection (5, true, false, true);
        view->addLoopToSelection (7, true, false, true);
        editLoopNumber (5);
        clickTab ("TIME");
        // The window's first events from the X server (the pointer entering it) arrive before
        // any drag: a pointer move to a corner, then a pause.
        mouse ({2.0f, 2.0f}, juce::ModifierKeys ());
        pumpMessagesFor (200);
    }
    void clickTab (const juce::String& caption)
    {
        for (auto* c : editor->tabs)
            if (auto* tab = dynamic_cast<WavelensTab*> (c); tab != nullptr && tab->getCaption () == caption)
                tab->mouseDown (editorMouseAt (*tab, {1.0f, 1.0f}, {1.0f, 1.0f}));
    }

    /** Fine, factor and free mode of loops 2, 5, 7 and 9 back to 1, 1 and off. */
    void resetTiming ()
    {
        for (auto loop : {2, 5, 7, 9})
        {
            set (loop, "resamplingRatio.fine", 1.0);
            set (loop, "resamplingRatio.xyMode", 1.0);
        }
        pumpMessagesFor (30);
        for (auto loop : {2, 5, 7, 9})
            param (loop, "freeMode")->getValue ()->setAsBool (false);
        pumpMessagesFor (30);
    }

    static void choose (juce::ComboBox& box, const juce::String& item)
    {
        for (int i = 0; i < box.getNumItems (); ++i)
            if (box.getItemText (i) == item)
            {
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
                return;
            }
        ADD_FAILURE () << "no item " << item;
    }

    /** Chooses the factor box's entry for a shown factor. */
    void chooseFactor (double value)
    {
        auto* choices = time->getDisplayFactor ()->getChoices ();
        for (int i = 0; i < choices->size (); ++i)
            if (choices->getItem (i)->getAsDouble () == value)
            {
                time->getFactorBox ().comboBox.setSelectedItemIndex (i, juce::sendNotificationSync);
                return;
            }
        ADD_FAILURE () << "no factor choice " << value;
    }

    /** A point on a slider's track at a share of its width, in the slider. */
    static juce::Point<float> onSlider (ContinuousIncrementalSlider& slider, float share)
    {
        return {share * (float) slider.getWidth (), 0.5f * (float) slider.getHeight ()};
    }

    /** One mouse event on a slider, delivered as the window delivers it: to the slider, then
        to the mouse listeners that asked for its events (the time editor). Straight calls, so
        that the X server's own pointer events cannot interleave with the gesture. */
    enum class Phase { down, drag, up };
    void onSliderMouse (ContinuousIncrementalSlider& slider, Phase phase, float share, float downShare)
    {
        const auto e = editorMouseAt (slider, onSlider (slider, share), onSlider (slider, downShare), phase != Phase::down);
        switch (phase)
        {
            case Phase::down: slider.mouseDown (e); time->mouseDown (e); break;
            case Phase::drag: slider.mouseDrag (e); time->mouseDrag (e); break;
            case Phase::up: slider.mouseUp (e); time->mouseUp (e); break;
        }
    }

    XyModeEditorTime* time = nullptr;
    const juce::Array<int> selection{2, 5, 7};
};
} // namespace

TEST_F (TimeEditor, AFineFactorMoreThanHalfAPercentFromOneSwitchesFreeModeOnForTheSelection)
{
    ASSERT_NE (time, nullptr);
    ASSERT_TRUE (time->isVisible ());
    struct Case
    {
        double fine;
        bool free;
    };
    const Case cases[] = {{1.004, false}, {0.996, false}, {1.006, true}, {0.994, true}, {1.5, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fine);
        resetTiming ();
        set (5, "resamplingRatio.xyMode", 2.0);
        pumpMessagesFor (30);
        set (5, "resamplingRatio.fine", c.fine);
        pumpMessagesFor (50);
        for (auto loop : selection)
            EXPECT_EQ (flag (loop, "freeMode"), c.free) << loop;
        EXPECT_FALSE (flag (9, "freeMode")); // not selected
        // The shown factor is the product only once the fine factor counts.
        EXPECT_NEAR (time->getDisplayFactor ()->getValue ()->getAsDouble (), c.free ? 2.0 * c.fine : 2.0, 1.0e-6);
        EXPECT_EQ (time->getSyncButton ().getToggleState (), c.free);
    }
}

TEST_F (TimeEditor, AShownFactorTheEditorDerivedIsNotWrittenBackWhenTheFineFactorMovedOnMeanwhile)
{
    // The host's automation moves the fine factor on the audio thread; the editor hears each
    // move later, on the message thread, and sets the shown factor from it. When the next move
    // comes before the shown factor's own notification, shown ÷ fine is no longer the loop's
    // factor: written back, it fought the automation and told the host the user had moved the
    // factor.
    ASSERT_NE (time, nullptr);
    const int factorIndex = hostIndexOf (5, "resamplingRatio.xyMode");
    ASSERT_GE (factorIndex, 0);

    /** Moves the fine factor once more as soon as the editor sets the shown factor. */
    struct NextMove : public tvnControllableAPI::ParameterChangeListener
    {
        void parameterChanged (const Parameter::Ptr&) override
        {
            if (std::exchange (pending, false))
                fine->getValue ()->setAsDouble (next);
        }
        Parameter::Ptr fine;
        double next = 0.0;
        bool pending = false;
    };
    struct Case
    {
        double factor, fine, next;
    };
    const Case cases[] = {{1.0, 1.5, 1.2}, {2.0, 1.2, 0.8}, {0.5, 0.9, 1.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.factor) + " " + juce::String (c.fine) + " " + juce::String (c.next));
        resetTiming ();
        set (5, "resamplingRatio.xyMode", c.factor);
        pumpMessagesFor (50);
        hostLog.events.clear ();
        ParameterWriteCounter factorWrites (param (5, "resamplingRatio.xyMode"));
        NextMove nextMove;
        nextMove.fine = param (5, "resamplingRatio.fine");
        nextMove.next = c.next;
        nextMove.pending = true;
        time->getDisplayFactor ()->addListener (&nextMove, true);
        set (5, "resamplingRatio.fine", c.fine);
        pumpMessagesFor (100);
        time->getDisplayFactor ()->removeListener (&nextMove, true);

        EXPECT_FALSE (nextMove.pending); // the move came in between
        EXPECT_EQ (factorWrites.count, 0);
        EXPECT_EQ (number (5, "resamplingRatio.xyMode"), c.factor);
        EXPECT_TRUE (heard (factorIndex).isEmpty ()) << heard (factorIndex).joinIntoString (" ");
        EXPECT_NEAR (time->getDisplayFactor ()->getValue ()->getAsDouble (), c.factor * c.next, 1.0e-6);
    }
}

TEST_F (TimeEditor, TheFactorBoxWritesTheShownFactorOverTheFineFactorToEverySelectedLoop)
{
    ASSERT_NE (time, nullptr);
    struct Case
    {
        const char* name;
        double fine;
        bool free;
        double chosen;      // an entry of the box, or 0 for typed text
        const char* typed;
        double factor;
    };
    const Case cases[] = {
        {"1.5 with fine 1", 1.0, false, 1.5, "", 1.5},
        {"8 with fine 1", 1.0, false, 8.0, "", 8.0},
        {"typed 3 in free mode", 1.0, true, 0.0, "3", 3.0},
        {"4 with fine 1.5", 1.5, true, 4.0, "", 4.0 / 1.5},
        {"0.5 with fine 0.8", 0.8, true, 0.5, "", 0.5 / 0.8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetTiming ();
        for (auto loop : selection)
        {
            set (loop, "resamplingRatio.fine", c.fine);
            param (loop, "freeMode")->getValue ()->setAsBool (c.free);
        }
        pumpMessagesFor (50);
        auto& box = time->getFactorBox ().comboBox;
        EXPECT_EQ (box.isTextEditable (), c.free);
        if (c.chosen > 0.0)
            chooseFactor (c.chosen);
        else
            box.setText (c.typed, juce::sendNotificationSync);
        pumpMessagesFor (50);
        for (auto loop : selection)
            EXPECT_NEAR (number (loop, "resamplingRatio.xyMode"), c.factor, 1.0e-6) << loop;
        EXPECT_EQ (number (9, "resamplingRatio.xyMode"), 1.0);
    }
}

TEST_F (TimeEditor, TheShownFactorAndTheLoopFactorSettleAfterOneRound)
{
    ASSERT_NE (time, nullptr);
    struct Case
    {
        double fine;
        double chosen;
    };
    const Case cases[] = {{1.0, 2.0}, {1.5, 4.0}, {0.7, 0.6666666865348816}, {1.3, 8.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fine) + " " + juce::String (c.chosen));
        resetTiming ();
        set (5, "resamplingRatio.fine", c.fine);
        pumpMessagesFor (50);
        ParameterWriteCounter factorWrites (param (5, "resamplingRatio.xyMode"));
        ParameterWriteCounter shownWrites (time->getDisplayFactor ());
        ParameterWriteCounter fineWrites (param (5, "resamplingRatio.fine"));
        chooseFactor (c.chosen);
        pumpMessagesFor (100);
        const int factorAfterRound = factorWrites.count;
        const int shownAfterRound = shownWrites.count;
        EXPECT_EQ (factorAfterRound, 1);
        EXPECT_GE (shownAfterRound, 1);
        EXPECT_LE (shownAfterRound, 2); // the choice, and at most the product read back
        EXPECT_EQ (fineWrites.count, 0);
        pumpMessagesFor (200);
        EXPECT_EQ (factorWrites.count, factorAfterRound);
        EXPECT_EQ (shownWrites.count, shownAfterRound);
        EXPECT_NEAR (number (5, "resamplingRatio.xyMode") * c.fine, c.chosen, 1.0e-6);
    }
}

TEST_F (TimeEditor, PitchSpeedDisablesThePlayAndSnapModeBoxesUntilAStretchModeIsChosenAgain)
{
    ASSERT_NE (time, nullptr);
    auto& algorithm = time->getAlgorithmBox ().comboBox;
    auto& playMode = time->getPlayModeBox ().comboBox;
    auto& snapMode = time->getSnapModeBox ().comboBox;
    ASSERT_GE (algorithm.getNumItems (), 3);
    ASSERT_EQ (playMode.getNumItems (), 3);
    const auto stretchMode = algorithm.getItemText (0);
    ASSERT_NE (stretchMode, "PITCH SPEED");

    struct Case
    {
        const char* box; // "algorithm" or "play mode"
        const char* choice;
        bool playEnabled, snapEnabled;
        const char* playShown; // the play mode box's text
    };
    const Case cases[] = {
        {"play mode", "Looped", true, true, "Looped"},
        {"play mode", "Vari-Speed", true, false, "Vari-Speed"},
        {"play mode", "Sliced", true, true, "Sliced"},
        {"algorithm", "Pitch Speed", false, false, "N/A"},
        {"algorithm", nullptr, true, true, "Sliced"}, // the first stretch mode: back to Sliced
        {"play mode", "Looped", true, true, "Looped"},
        {"algorithm", "Pitch Speed", false, false, "N/A"},
        {"algorithm", nullptr, true, true, "Looped"},
    };
    for (const auto& c : cases)
    {
        const juce::String choice = c.choice != nullptr ? juce::String (c.choice) : stretchMode;
        SCOPED_TRACE (juce::String (c.box) + " " + choice);
        if (juce::String (c.box) == "algorithm")
        {
            // The box shows its items in capitals; the parameter's texts are the items.
            auto* choices = param (5, "timeStretchType")->getChoices ();
            for (int i = 0; i < choices->size (); ++i)
                if (choices->getItem (i)->toString () == choice || algorithm.getItemText (i) == choice)
                    algorithm.setSelectedItemIndex (i, juce::sendNotificationSync);
        }
        else
        {
            choose (playMode, choice);
        }
        pumpMessagesFor (80);
        EXPECT_EQ (playMode.isEnabled (), c.playEnabled);
        EXPECT_EQ (snapMode.isEnabled (), c.snapEnabled);
        EXPECT_EQ (playMode.getText (), c.playShown);
        // The engine follows "Pitch Speed" by playback speed: resampling mode 3 ("Pitch-Speed").
        EXPECT_EQ (number (5, "resamplingMode") == 3.0, juce::String (c.playShown) == "N/A");
        for (auto loop : selection)
        {
            if (juce::String (c.box) == "algorithm")
                EXPECT_EQ (text (loop, "timeStretchType") == "Pitch Speed", choice == "Pitch Speed") << loop;
            else
                EXPECT_EQ (text (loop, "timeEffectType"), choice) << loop;
        }
    }
    EXPECT_EQ (number (5, "resamplingMode"), 2.0); // Looped again after Pitch-Speed
}

TEST_F (TimeEditor, TheSnapModeBoxOffersTheSnapModesAndAChoiceReachesEverySelectedLoop)
{
    ASSERT_NE (time, nullptr);
    auto& snapMode = time->getSnapModeBox ().comboBox;
    const juce::StringArray entries {"1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32", "1/48", "1/64"};
    juce::StringArray offered;
    for (int i = 0; i < snapMode.getNumItems (); ++i)
        offered.add (snapMode.getItemText (i));
    EXPECT_EQ (offered, entries);
    EXPECT_EQ (snapMode.getText (), text (5, "resamplingRatio.snapMode"));

    set (9, "resamplingRatio.snapMode", 16.0);
    for (const auto* entry : {"1/8", "1/3", "1/64"})
    {
        SCOPED_TRACE (entry);
        choose (snapMode, entry);
        pumpMessagesFor (50);
        const double expected = juce::String (entry).fromFirstOccurrenceOf ("/", false, false).getDoubleValue ();
        for (auto loop : selection)
            EXPECT_EQ (number (loop, "resamplingRatio.snapMode"), expected) << loop;
        EXPECT_EQ (number (9, "resamplingRatio.snapMode"), 16.0);
    }

    // Another edited loop: the box shows that loop's mode.
    set (2, "resamplingRatio.snapMode", 4.0);
    editLoopNumber (2);
    pumpMessagesFor (80);
    EXPECT_EQ (snapMode.getText (), "1/4");
}

TEST_F (TimeEditor, ATempoChoiceOrTypedTempoReachesEverySelectedLoop)
{
    ASSERT_NE (time, nullptr);
    auto& box = time->getTempoBox ().comboBox;
    auto* tempo = param (5, "relativeBpm");
    // The box shows tempos in beats per minute of the output tempo.
    engine->getControllable ()->findParameter ("master.outputBpm")->getValue ()->setAsDouble (120.0);
    pumpMessagesFor (50);
    ASSERT_EQ (box.getNumItems (), 9);
    EXPECT_EQ (box.getItemText (4), "120");
    EXPECT_EQ (box.getItemText (0), "30");
    struct Case
    {
        int index;          // a box entry, or -1 for typed text
        double typedTempo;  // the relative tempo whose text is typed
        double expected;
    };
    const Case cases[] = {{0, 0.0, 0.25}, {7, 0.0, 3.0}, {4, 0.0, 1.0}, {-1, 1.25, 1.25}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        if (c.index >= 0)
        {
            box.setSelectedItemIndex (c.index, juce::sendNotificationSync);
        }
        else
        {
            for (auto loop : selection)
                param (loop, "freeMode")->getValue ()->setAsBool (true);
            pumpMessagesFor (50);
            ASSERT_TRUE (box.isTextEditable ());
            juce::String typed;
            tempo->getConverter ()->doubleToText (c.typedTempo, typed);
            box.setText (typed, juce::sendNotificationSync);
        }
        pumpMessagesFor (50);
        for (auto loop : selection)
            EXPECT_NEAR (number (loop, "relativeBpm"), c.expected, 1.0e-6) << loop;
        EXPECT_EQ (number (9, "relativeBpm"), 1.0);
    }
}

TEST_F (TimeEditor, AFactorSliderDragIsOneHostGestureAndTheSelectionFollowsEachMove)
{
    ASSERT_NE (time, nullptr);
    auto& slider = time->getFactorSlider ();
    ASSERT_GT (slider.getWidth (), 50);
    const int factorIndex = hostIndexOf (5, "resamplingRatio.xyMode");
    ASSERT_GE (factorIndex, 0);

    struct Case
    {
        bool free;
        float from, to; // shares of the track
    };
    // Raster steps lie 1/8 of the knob's travel apart: the final 2 % move stays on the step.
    const Case cases[] = {{false, 0.5f, 0.8f}, {true, 0.5f, 0.3f}, {false, 0.55f, 0.25f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.free ? "free " : "raster ") + juce::String (c.to));
        resetTiming ();
        if (c.free)
        {
            time->getSyncButton ().triggerClick ();
            pumpMessagesFor (50);
        }
        for (auto loop : selection)
            EXPECT_EQ (flag (loop, "freeMode"), c.free) << loop;
        EXPECT_EQ (slider.isRastered (), ! c.free);
        EXPECT_EQ (time->getTempoSlider ().isRastered (), ! c.free);
        EXPECT_EQ (time->getTempoBox ().comboBox.isTextEditable (), c.free);
        hostLog.events.clear ();

        onSliderMouse (slider, Phase::down, c.from, c.from);
        pumpMessagesFor (30);
        onSliderMouse (slider, Phase::drag, c.to, c.from);
        pumpMessagesFor (50);
        // Before the release: every selected loop has the edited loop's new factor.
        const double during = number (5, "resamplingRatio.xyMode");
        EXPECT_NE (during, 1.0);
        for (auto loop : selection)
            EXPECT_EQ (number (loop, "resamplingRatio.xyMode"), during) << loop;
        const bool isChoice = time->getDisplayFactor ()->getValue ()->getChoiceIndex () >= 0;
        if (! c.free)
        {
            EXPECT_TRUE (isChoice); // raster steps land on choices only
        }
        onSliderMouse (slider, Phase::drag, c.to + 0.02f, c.from);
        onSliderMouse (slider, Phase::up, c.to + 0.02f, c.from);
        pumpMessagesFor (50);

        EXPECT_EQ (heard (factorIndex), juce::StringArray ({"begin", "value", "end"}));
        const double after = number (5, "resamplingRatio.xyMode");
        for (auto loop : selection)
            EXPECT_EQ (number (loop, "resamplingRatio.xyMode"), after) << loop;
        EXPECT_EQ (number (9, "resamplingRatio.xyMode"), 1.0);
        if (c.free)
            EXPECT_NE (after, during); // continuous: a 2 % move changes the factor
        else
            EXPECT_EQ (after, during); // raster: a 2 % move stays on its step
    }
}

TEST_F (TimeEditor, APressOnTheFactorSliderInTheWindowReachesTheEditor)
{
    ASSERT_NE (time, nullptr);
    auto& slider = time->getFactorSlider ();
    const int factorIndex = hostIndexOf (5, "resamplingRatio.xyMode");
    ASSERT_GE (factorIndex, 0);
    resetTiming ();
    hostLog.events.clear ();
    // Through the window's peer: the slider takes the press and the editor hears of it. (The
    // X server may add pointer events of its own, so only the gesture's ends are checked.)
    press (editor->getLocalPoint (&slider, onSlider (slider, 0.8f)));
    pumpMessagesFor (50);
    EXPECT_TRUE (hostLog.events.contains ("begin " + juce::String (factorIndex)));
    EXPECT_NE (number (5, "resamplingRatio.xyMode"), 1.0);
    release (editor->getLocalPoint (&slider, onSlider (slider, 0.8f)));
    pumpMessagesFor (50);
    EXPECT_EQ (hostLog.events[hostLog.events.size () - 1], "end " + juce::String (factorIndex));
}

TEST_F (TimeEditor, ATempoSliderDragSendsNoHostGestureAndTheSelectionFollowsEachMove)
{
    ASSERT_NE (time, nullptr);
    auto& slider = time->getTempoSlider ();
    ASSERT_GT (slider.getWidth (), 50);
    EXPECT_EQ (param (5, "relativeBpm")->getAutomationHandle (), nullptr);
    resetTiming ();
    hostLog.events.clear ();
    onSliderMouse (slider, Phase::down, 0.5f, 0.5f);
    pumpMessagesFor (30);
    struct Step
    {
        float share;
        double tempo; // raster: the choice at the step
    };
    const Step steps[] = {{0.76f, 2.0}, {0.85f, 3.0}, {0.12f, 1.0 / 3.0}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.share);
        onSliderMouse (slider, Phase::drag, s.share, 0.5f);
        pumpMessagesFor (50);
        for (auto loop : selection)
            EXPECT_NEAR (number (loop, "relativeBpm"), s.tempo, 1.0e-6) << loop;
    }
    onSliderMouse (slider, Phase::up, 0.12f, 0.5f);
    pumpMessagesFor (50);
    EXPECT_TRUE (hostLog.events.isEmpty ()) << hostLog.events.joinIntoString (", ");
    EXPECT_EQ (number (9, "relativeBpm"), 1.0);
}

TEST_F (TimeEditor, SyncIsLitWhileFreeModeIsOffAndAClickTogglesItOnTheSelection)
{
    ASSERT_NE (time, nullptr);
    resetTiming ();
    auto& sync = time->getSyncButton ();
    EXPECT_EQ (sync.findColour (juce::TextButton::textColourOffId), SonivoPalette::accentColour);
    EXPECT_EQ (sync.findColour (juce::TextButton::textColourOnId), SonivoPalette::labelTextColour);
    for (bool free : {true, false, true})
    {
        sync.triggerClick ();
        pumpMessagesFor (50);
        EXPECT_EQ (sync.getToggleState (), free);
        for (auto loop : selection)
            EXPECT_EQ (flag (loop, "freeMode"), free) << loop;
        EXPECT_FALSE (flag (9, "freeMode"));
    }
    // A change made elsewhere shows on the button.
    param (5, "freeMode")->getValue ()->setAsBool (false);
    pumpMessagesFor (50);
    EXPECT_FALSE (sync.getToggleState ());
    EXPECT_TRUE (time->getFactorSlider ().isRastered ());
}

TEST_F (TimeEditor, ResetRestoresTheEditedLoopAndCopiesOnlyPlayModeAndTempo)
{
    ASSERT_NE (time, nullptr);
    struct Row
    {
        const char* name;
        bool copied; // reaches the other selected loops
    };
    const Row rows[] = {{"timeStretchType", false}, {"timeEffectType", true}, {"freeMode", false},
                        {"relativeBpm", true}, {"resamplingRatio.snapMode", false}};
    // Tempo texts are beats per minute of the output tempo.
    engine->getControllable ()->findParameter ("master.outputBpm")->getValue ()->setAsDouble (120.0);
    std::map<juce::String, juce::String> changed;
    for (auto loop : {2, 5, 7})
    {
        // A choice other than the default for each.
        for (const auto& row : rows)
        {
            auto* p = param (loop, row.name);
            if (juce::String (row.name) == "freeMode")
            {
                p->getValue ()->setAsBool (true);
                continue;
            }
            if (juce::String (row.name) == "resamplingRatio.snapMode") // its modes are a value list
            {
                p->getValue ()->setAsInt (4);
                continue;
            }
            auto* choices = p->getChoices ();
            ASSERT_GT (choices->size (), 2) << row.name;
            const auto fallback = p->getDefaultValue ()->toString ();
            for (int i = 0; i < choices->size (); ++i)
                if (choices->getItem (i)->toString () != fallback && choices->getItem (i)->toString () != "Pitch Speed")
                {
                    p->getValue ()->assign (*choices->getItem (i));
                    break;
                }
        }
    }
    pumpMessagesFor (50);
    for (const auto& row : rows)
    {
        changed[row.name] = text (2, row.name);
        ASSERT_NE (changed[row.name], param (2, row.name)->getDefaultValue ()->toString ()) << row.name;
    }

    clickTab ("RESET PAR");
    pumpMessagesFor (80);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto fallback = param (5, row.name)->getDefaultValue ()->toString ();
        EXPECT_EQ (text (5, row.name), fallback);
        for (auto loop : {2, 7})
            EXPECT_EQ (text (loop, row.name), row.copied ? fallback : changed[row.name]) << loop;
    }
}

TEST_F (TimeEditor, OnlyACentredDiscTakesTheMouseAndTheLayoutIsPinned)
{
    ASSERT_NE (time, nullptr);
    struct Hit
    {
        int x, y;
        bool hit;
    };
    // At 549 × 549 the disc's radius is 247.05 round (274, 274).
    XyModeEditorTime lone;
    lone.setSize (549, 549);
    lone.setVisible (true);
    const Hit hits[] = {{274, 274, true}, {274 + 246, 274, true}, {274, 274 - 247, true},
                        {274 + 248, 274, false}, {10, 10, false}, {540, 540, false},
                        {274 + 176, 274 + 176, false}, {274 + 174, 274 - 174, true}};
    for (const auto& h : hits)
    {
        EXPECT_EQ (lone.hitTest (h.x, h.y), h.hit) << h.x << "," << h.y;
        EXPECT_EQ (lone.getComponentAt (h.x, h.y) != nullptr, h.hit) << h.x << "," << h.y;
    }

    struct Place
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const Place places[] = {
        {"sync", &lone.getSyncButton (), {205, 259, 138, 30}},
        {"algorithm", &lone.getAlgorithmBox (), {119, 120, 138, 60}},
        {"tempo", &lone.getTempoBox (), {326, 120, 103, 60}},
        {"tempo slider", &lone.getTempoSlider (), {67, 200, 414, 42}},
        {"factor slider", &lone.getFactorSlider (), {67, 305, 414, 42}},
        {"play mode", &lone.getPlayModeBox (), {104, 364, 151, 60}},
        {"factor", &lone.getFactorBox (), {255, 364, 96, 60}},
        {"snap mode", &lone.getSnapModeBox (), {351, 364, 94, 60}},
        {"caption", &lone.getAlgorithmBox ().label, {0, 1, 138, 28}},
        {"box", &lone.getAlgorithmBox ().comboBox, {2, 30, 134, 30}},
    };
    for (const auto& p : places)
        EXPECT_EQ (p.component->getBounds (), p.bounds) << p.name;
    EXPECT_EQ (lone.getAlgorithmBox ().label.getText (), "ALGORITHM");
    EXPECT_EQ (lone.getTempoBox ().comboBox.getTooltip (), "set the tempo for the active loop");
    EXPECT_EQ (lone.getFactorBox ().comboBox.getTooltip (), "set the FX factor for the active loop");
}

namespace
{
int listenersOf (Parameter* parameter)
{
    auto* counted = dynamic_cast<tvnControllableLib::AbstractParameter*> (parameter);
    return counted != nullptr ? counted->getListenerCount () : -1;
}

class LoneTimeEditor : public EditorFixture
{
protected:
    Parameter* editLoopParameter (const char* name)
    {
        return engine->getControllable ()->findParameter (juce::String ("editLoop.") + name);
    }
};
} // namespace

TEST_F (LoneTimeEditor, TheEditorLeavesTheListenerListsItJoined)
{
    const char* names[] = {"timeStretchType", "timeEffectType", "resamplingRatio.snapMode", "freeMode",
                           "relativeBpm", "resamplingRatio.fine", "resamplingRatio.xyMode"};
    std::map<juce::String, int> before;
    for (auto* name : names)
    {
        before[name] = listenersOf (editLoopParameter (name));
        ASSERT_GE (before[name], 0) << name;
    }

    tvnControllableToolbox::ControllableComponentConnector::Ptr own (new tvnControllableToolbox::ControllableComponentConnector ());
    auto time = std::make_unique<XyModeEditorTime> ();
    time->attachToLoop (*own, *instance);
    const int bindings = own->getNumBindings ();
    time->attachToLoop (*own, *instance); // attached once
    EXPECT_EQ (own->getNumBindings (), bindings);
    for (auto* name : names)
        EXPECT_GT (listenersOf (editLoopParameter (name)), before[name]) << name;
    pumpMessagesFor (30);
    // Without a writer among its ancestors a shown factor writes the edited loop alone.
    time->getDisplayFactor ()->getValue ()->setAsDouble (2.0);
    pumpMessagesFor (30);
    EXPECT_NEAR (editLoopParameter ("resamplingRatio.xyMode")->getValue ()->getAsDouble (), 2.0, 1.0e-6);

    time.reset (); // before its connector lets go
    for (auto* name : names)
        EXPECT_EQ (listenersOf (editLoopParameter (name)), before[name]) << name;
    // Changes after the editor is gone reach nobody of it.
    editLoopParameter ("resamplingRatio.xyMode")->getValue ()->setAsDouble (1.0);
    editLoopParameter ("timeEffectType")->getValue ()->setAsInt (2);
    editLoopParameter ("freeMode")->getValue ()->setAsBool (true);
    pumpMessagesFor (30);
    own->disconnectAll ();
}
