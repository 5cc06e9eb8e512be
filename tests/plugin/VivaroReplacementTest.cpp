// The Vivaro button along its only path: a click on the key area's button asks the real
// library for a random sample of the same instrument from the working pool and loads it into
// the selected loop with the undoable load action; the loop then plays the new sample, and
// the key area's undo button brings the old one back.

#include "engine/settings/SonivoSettings.h"
#include "plugin/actions/LoadSampleFromFileAction.h"
#include "tests/plugin/SoundbankProcessor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ToneMeasure.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/SonivoMainComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const juce::String bankTitle ("Vivaro Cellos");
const juce::String celloA ("sonivo:Vivaro Cellos/Loops/Cello/01cel120_C_1.wav");
const juce::String celloB ("sonivo:Vivaro Cellos/Loops/Cello/02cel120_C_1.wav");
constexpr double pitchA = 220.0, pitchB = 330.0;

/** A player processor whose library holds a soundbank of two one-bar cello loops at 120 bpm
    (a 220 Hz and a 330 Hz sine), the only cello samples of the test library. */
std::unique_ptr<SonivoPluginProcessor> makeProcessorWithCellos ()
{
    return sonivo::test::makeProcessorWithSoundbank (
        bankTitle, "90290090",
        {{"Loops/Cello/01cel120_C_1.wav", sonivo::test::makeSineWav (pitchA, 2.0)},
         {"Loops/Cello/02cel120_C_1.wav", sonivo::test::makeSineWav (pitchB, 2.0)}});
}

/** The frequency of the first output channel over frames [from, to); 0 where it is nearly
    silent. */
double pitchOf (const juce::AudioBuffer<float>& audio, int from, int to)
{
    if (audio.getMagnitude (0, from, to - from) < 0.05f)
        return 0.0;
    return sonivo::test::measureFrequency (audio.getReadPointer (0), from, to);
}
} // namespace

TEST (VivaroButton, AClickReplacesTheSelectedLoopsSampleFromThePoolAndUndoBringsItBack)
{
    auto processor = makeProcessorWithCellos ();
    const sonivo::test::DeliverQueuedChangesAtScopeEnd deliverQueuedChanges;
    auto& instance = processor->getPlayerInstance ();
    auto& engine = processor->getEngine ();
    auto* area = instance.gui->mainComponent->keyAssignmentArea.get ();
    auto* library = instance.sampleLibrary.get ();
    auto* bank = library->findSoundbankByTitle (bankTitle);
    ASSERT_NE (bank, nullptr);
    // A new soundbank joins the working pool; the other banks of the test library hold no
    // cello, so the only other candidate is the second loop. Same instrument, not its group.
    const sonivo::test::LeavePoolAtScopeEnd leavePool{library, bank};
    library->addToCurrentVivaroPool (bank);
    SonivoSettings::getInstance ()->wideVivaroMode.def->getValue ()->setAsBool (false);
    auto& button = area->vivaroButton;
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return button.currentIndex == 1; }));

    // Loop 0 holds the first cello, loaded as a drop loads it, and is the one selected.
    auto& undo = *instance.undoManager;
    undo.beginNewTransaction ("Load");
    undo.perform (new LoadSampleFromFileAction (&engine, 0, getEditLoopIndexParameter (engine), celloA,
                                                nullptr, 1.0, -13, nullptr));
    area->loopsView->selectLoop (0);
    auto* fileName = engine.getLoop (0)->getControllable ()->findParameter ("fileName");
    ASSERT_EQ (fileName->getValue ()->toString (), celloA);

    // The loop's note is held; blocks are rendered a quarter of a second at a time, with the
    // message loop running in between, until the loop plays the wanted pitch.
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    bool noteSent = false;
    auto playsPitch = [&] (double wanted)
    {
        return sonivo::test::pumpMessagesUntil (
            [&]
            {
                juce::AudioBuffer<float> heard (2, 22 * 512);
                for (int b = 0; b < 22; ++b)
                {
                    juce::MidiBuffer midi;
                    if (!noteSent)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8)127), 0);
                    noteSent = true;
                    processor->processBlock (block, midi);
                    heard.copyFrom (0, b * 512, block, 0, 0, 512);
                }
                // The second half: clear of a hand-over within the stretch.
                return std::abs (pitchOf (heard, 11 * 512, 22 * 512) - wanted) < 2.0;
            },
            30000);
    };
    ASSERT_TRUE (playsPitch (pitchA));

    // A left click on the button itself, as the mouse gives it.
    const auto centre = button.getLocalBounds ().getCentre ().toFloat ();
    const juce::MouseEvent click (juce::Desktop::getInstance ().getMainMouseSource (), centre,
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f,
                                  0.0f, 0.0f, 0.0f, 0.0f, &button, &button, juce::Time::getCurrentTime (),
                                  centre, juce::Time::getCurrentTime (), 1, false);
    button.mouseUp (click);
    EXPECT_EQ (fileName->getValue ()->toString (), celloB);
    EXPECT_EQ (undo.getUndoDescription (), "Random replacement of 1 samples\n");
    EXPECT_EQ (button.currentIndex, 2); // replacing
    EXPECT_TRUE (playsPitch (pitchB));

    area->undoButton->triggerClick ();
    sonivo::test::pumpMessagesUntil ([&] { return fileName->getValue ()->toString () == celloA; });
    EXPECT_EQ (fileName->getValue ()->toString (), celloA);
    EXPECT_TRUE (playsPitch (pitchA));

    processor->releaseResources ();
}
