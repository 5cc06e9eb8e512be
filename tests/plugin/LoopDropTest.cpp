/*
 * Drops browser samples and dragged loops onto the keys of a complete player and checks what
 * reaches the engine, the undo history and the view. Each test builds its own processor, picks a
 * mapping mode on the loops view and hands a drag description straight to a key's itemDropped, so
 * no mouse is involved. Results are read back through the named parameters of the engine's loops.
 * File names can be checked right after a drop, but checks on sample data have to pump the message
 * queue first.
 */
#include "engine/core/SonivoLoop.h"
#include "engine/core/SonivoPrelistenChain.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/SoundbankProcessor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ToneMeasure.h"
#include "ui/foundation/toolkit/OverlayManager.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopDrops.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/SonivoMainComponent.h"

#include <gtest/gtest.h>

namespace
{
using sonivo::test::makeProcessorWithDropBank;
const juce::String dropBankTitle (sonivo::test::DropBank::title ());
const juce::String dropUrlA (sonivo::test::DropBank::urlA ());
const juce::String dropUrlB (sonivo::test::DropBank::urlB ());

/** Holds the given modifier keys as the current ones for the scope. */
struct HeldModifiers
{
    // The destructor leaves no key held instead of putting back the earlier state, so an inner
    // scope would also end the hold of an outer one.
    explicit HeldModifiers (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
    ~HeldModifiers () { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (); }
};
} // namespace

TEST (LoopDropOnThePlayer, BrowserSamplesLoadIntoTheRealEngineAndUndoInOneStep)
{
    auto processor = makeProcessorWithDropBank ();
    // Declared after the processor, so it is destroyed first, while the processor still exists.
    const sonivo::test::DeliverQueuedChangesAtScopeEnd deliverQueuedChanges;
    auto& engine = processor->getEngine ();
    auto& undo = *processor->getPlayerInstance ().undoManager;
    auto* view = processor->getPlayerInstance ().gui->mainComponent->keyAssignmentArea->loopsView;
    ASSERT_NE (processor->getPlayerInstance ().sampleLibrary->findSoundbankByTitle (dropBankTitle), nullptr);
    auto param = [&] (int loop, const char* name) {
        return engine.getLoop (loop)->getControllable ()->findParameter (name);
    };
    auto fileName = [&] (int loop) { return param (loop, "fileName")->getValue ()->toString (); };
    // A file name alone does not show that the sample has arrived; a length above zero does.
    auto loaded = [&] (int loop) { return param (loop, "totalLength")->getValue ()->getAsInt () > 0; };

    // Loop 9 is no target of the drop. Selecting it gives the drop something to clear, so the
    // later check for an empty selection has meaning.
    view->selectLoop (9);
    view->setMappingMode (0);
    auto* key = view->keyComponents[0];
    // Several URLs travel in one description, joined by "|". The first goes to the key dropped on
    // and the next to the key after it, which is why key 1 lights up while the drag is over key 0.
    juce::DragAndDropTarget::SourceDetails drop (dropUrlA + "|" + dropUrlB, nullptr, {});
    key->itemDragEnter (drop);
    EXPECT_TRUE (view->keyComponents[1]->dropHighlight);
    key->itemDropped (drop);

    EXPECT_FALSE (view->keyComponents[0]->dropHighlight || view->keyComponents[1]->dropHighlight);
    EXPECT_TRUE (view->selection.isEmpty ());
    EXPECT_EQ (undo.getUndoDescription (), "Load 2 Samples from Browser");
    EXPECT_EQ (fileName (0), dropUrlA);
    EXPECT_EQ (fileName (1), dropUrlB);
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return loaded (0) && loaded (1); }, 20000));

    // Alt-drag of loop 0 onto 1 with 0 and 1 selected: 1 gets old 0 and 2 gets old 1.
    view->selectLoop (0);
    view->addLoopToSelection (1, false, false, false);
    {
        HeldModifiers alt (juce::ModifierKeys::altModifier);
        juce::DragAndDropTarget::SourceDetails loopDrag (juce::String ("Loop 0"), view->keyComponents[0], {});
        view->keyComponents[1]->itemDropped (loopDrag);
    }
    EXPECT_EQ (undo.getUndoDescription (), "Copy 2 loops  to C#1-D1");
    EXPECT_EQ (fileName (1), dropUrlA);
    // Loop 1 is both a source and a target here. If it were overwritten with loop 0 before being
    // read, loop 2 would end up with A; finding B shows that the old contents were copied.
    EXPECT_EQ (fileName (2), dropUrlB);
    EXPECT_EQ (fileName (0), dropUrlA);
    // The selection moves from the sources to the copies, and the last copy becomes the edited
    // loop.
    EXPECT_EQ (view->selection, juce::Array<int> ({1, 2}));
    EXPECT_EQ (engine.getControllable ()->findParameter ("editLoopIndex")->getValue ()->getAsInt (), 2);

    // Each drop is one undo step.
    ASSERT_TRUE (undo.undo ());
    EXPECT_EQ (fileName (1), dropUrlB);
    EXPECT_EQ (fileName (2), juce::String ());
    ASSERT_TRUE (undo.undo ());
    EXPECT_EQ (fileName (0), juce::String ());
    EXPECT_EQ (fileName (1), juce::String ());
    EXPECT_FALSE (undo.canUndo ());
}

TEST (LoopDropOnThePlayer, TheInstanceLimitWarningShowsOnlyWhenPrelistenCorrectionIsOnAndALoadHitTheLimit)
{
    auto processor = makeProcessorWithDropBank ();
    const sonivo::test::DeliverQueuedChangesAtScopeEnd deliverQueuedChanges;
    auto& engine = processor->getEngine ();
    auto* main = processor->getPlayerInstance ().gui->mainComponent;
    auto* view = main->keyAssignmentArea->loopsView;
    auto* prelistenFlag = engine.getPrelistenChain ()->getControllable ()->findParameter (
        "enableIntonixOnPreListening");
    ASSERT_NE (prelistenFlag, nullptr);
    const int limit = engine.getMaxIntonixInstanceCount ();
    // The overlay counts as shown while its layout component sits directly in the main component;
    // closing it takes it out.
    auto overlayShown = [&] { return main->overlayRoot.layoutComponent.getParentComponent () == main; };

    struct Case
    {
        bool prelistenOn;
        bool atLimit;
        bool shown;
    };
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.prelistenOn) + juce::String ((int) c.atLimit));
        // Writes the flag of each of these loops in every round, so what an earlier round switched
        // on is off again when atLimit is false. The loops start at 40, well away from the drop
        // target 3.
        for (int i = 0; i < limit; ++i)
            engine.getLoop (40 + i)->getIntonixEnabledParameter ()->getValue ()->setAsBool (c.atLimit);
        prelistenFlag->getValue ()->setAsBool (c.prelistenOn);
        view->setMappingMode (0);
        view->keyComponents[3]->itemDropped (
            juce::DragAndDropTarget::SourceDetails (dropUrlA, nullptr, {}));
        EXPECT_EQ (overlayShown (), c.shown);
        // Only the first case is expected to go on from here. Its warning has to be closed before
        // the next round, or that round would see it as its own.
        if (!overlayShown ())
            continue;

        // The warning's "OK" closes it.
        tarvon::OverlayManager::HideButton* ok = nullptr;
        // A std::function, because a lambda held in auto could not call itself by name to walk
        // down the tree.
        std::function<void (juce::Component&)> find = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren ())
            {
                if (auto* button = dynamic_cast<tarvon::OverlayManager::HideButton*> (child))
                    ok = button;
                find (*child);
            }
        };
        find (main->overlayRoot.layoutComponent);
        ASSERT_NE (ok, nullptr);
        EXPECT_EQ (ok->getButtonText (), "OK");
        bool warned = false;
        std::function<void (juce::Component&)> findText = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren ())
            {
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    warned = warned || label->getText ().startsWith ("WARNING: Maximum number of INTONIX instances reached!");
                findText (*child);
            }
        };
        findText (main->overlayRoot.layoutComponent);
        EXPECT_TRUE (warned);
        // triggerClick only posts the click, so messages must run before the overlay can go.
        ok->triggerClick ();
        sonivo::test::pumpMessagesUntil ([&] { return !overlayShown (); }, 2000);
        EXPECT_FALSE (overlayShown ());
    }
}

TEST (LoopDropOnThePlayer, MappedBrowserDropsResetTheEditorOfTheEditedLoopAndTheTargetsFirst)
{
    auto processor = makeProcessorWithDropBank ();
    const sonivo::test::DeliverQueuedChangesAtScopeEnd deliverQueuedChanges;
    auto& engine = processor->getEngine ();
    auto& undo = *processor->getPlayerInstance ().undoManager;
    auto* view = processor->getPlayerInstance ().gui->mainComponent->keyAssignmentArea->loopsView;
    auto param = [&] (int loop, const char* name) {
        return engine.getLoop (loop)->getControllable ()->findParameter (name);
    };
    auto number = [&] (int loop, const char* name) { return param (loop, name)->getValue ()->getAsDouble (); };
    // One of the loop editor's own parameters (the time editor's fine factor) besides the range.
    auto* fine = param (0, "resamplingRatio.fine");
    ASSERT_NE (fine, nullptr);
    const double fineDefault = fine->getDefaultValue ()->getAsDouble ();
    // Takes the maximum unless that is the default, then the minimum, so that an edited loop does
    // not pass for a reset one.
    const double fineEdited = fineDefault != fine->getMaximum ()->getAsDouble ()
                                  ? fine->getMaximum ()->getAsDouble ()
                                  : fine->getMinimum ()->getAsDouble ();
    auto edit = [&] (int loop) {
        param (loop, "nextBeginLoop")->getValue ()->setAsDouble (0.3);
        param (loop, "nextLoopLength")->getValue ()->setAsDouble (0.4);
        param (loop, "resamplingRatio.fine")->getValue ()->setAsDouble (fineEdited);
    };
    auto isReset = [&] (int loop) {
        return number (loop, "nextBeginLoop") == 0.0 && number (loop, "nextLoopLength") == 1.0
               && number (loop, "resamplingRatio.fine") == fineDefault;
    };
    auto isEdited = [&] (int loop) {
        return number (loop, "nextBeginLoop") == 0.3 && number (loop, "nextLoopLength") == 0.4
               && number (loop, "resamplingRatio.fine") == fineEdited;
    };
    // The edited loop has a single snap time, so no slices.
    auto* snapTimes = param (40, "loopSnapTimes")->getValueList ();
    snapTimes->clear ();
    snapTimes->addDouble (0.0);

    // The loops in reset and kept are all edited beforehand; the drop must wipe the edits of the
    // first group only. The loads field is the number of actions expected in the drop's
    // transaction.
    struct Case
    {
        int mode, dropOn;
        const char* transaction;
        juce::Array<int> reset, kept;
        int loads;
    };
    // A chromatic drop reaches twelve keys either side of its key, 25 in all, and the transaction
    // name gives that number even when some keys do not exist. Dropped on 5 it spans -7 to 17; the
    // seven keys below 0 fall away, leaving 18 loads. Loop 18 is the first key out of reach.
    const Case cases[] = {
        // Chromatic on loop 5: the 18 targets 0 .. 17 and the edited loop.
        {1, 5, "Load 25 Samples from Browser", {0, 5, 17, 40}, {18, 30}, 18},
        // Slices of an edited loop without slices: nothing loads, the edited loop is reset.
        {2, 5, "Load 0 Samples from Browser", {40}, {18, 30}, 0},
        // The standard mode resets nothing.
        {0, 5, "Load 1 Samples from Browser", {}, {6, 30, 40}, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.transaction);
        for (int loop : c.reset)
            edit (loop);
        for (int loop : c.kept)
            edit (loop);
        view->selectLoop (40);
        undo.clearUndoHistory ();
        view->setMappingMode (c.mode);
        view->keyComponents[c.dropOn]->itemDropped (
            juce::DragAndDropTarget::SourceDetails (dropUrlA, nullptr, {}));
        EXPECT_EQ (undo.getCurrentTransactionName (), c.transaction);
        // Resets add no action to this transaction: the slice case resets loop 40 and still counts
        // zero.
        EXPECT_EQ (undo.getNumActionsInCurrentTransaction (), c.loads);
        for (int loop : c.reset)
            EXPECT_TRUE (isReset (loop)) << loop;
        for (int loop : c.kept)
            EXPECT_TRUE (isEdited (loop)) << loop;
        // Selected only for the reset.
        EXPECT_TRUE (view->selection.isEmpty ());
        // The drop puts the mode back to standard, so each round has to set its own.
        EXPECT_EQ (view->getMappingMode (), 0);
    }
}

TEST (LoopDropOnThePlayer, AChromaticDropPlaysEachKeyItsDistanceInSemitonesFromTheDropKey)
{
    auto processor = makeProcessorWithDropBank ();
    const sonivo::test::DeliverQueuedChangesAtScopeEnd deliverQueuedChanges;
    auto& engine = processor->getEngine ();
    auto* view = processor->getPlayerInstance ().gui->mainComponent->keyAssignmentArea->loopsView;
    view->setMappingMode (1);
    view->keyComponents[24]->itemDropped (
        juce::DragAndDropTarget::SourceDetails (dropUrlA, nullptr, {}));

    // The drop key and the twelve keys either side, each rendered at its own pitch.
    auto settled = [&] (int loop)
    {
        auto* parameters = engine.getLoop (loop)->getControllable ();
        // Both flags can be down for a loop without a sample, so the sample is asked for as well.
        return engine.getLoop (loop)->getSampleSource ().getCurrentSample () != nullptr &&
               !parameters->findParameter ("adjusting")->getValue ()->getAsBool () &&
               !parameters->findParameter ("rendering")->getValue ()->getAsBool ();
    };
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil (
        [&]
        {
            for (int loop = 12; loop <= 36; ++loop)
                if (!settled (loop))
                    return false;
            return engine.getSampleManager ()->getPreparationThread ().getNumQueuedJobs () == 0;
        },
        60000));
    for (int offset : {-12, -7, -1, 0, 5, 12})
    {
        SCOPED_TRACE (offset);
        const auto sample = engine.getLoop (24 + offset)->getSampleSource ().getCurrentSample ();
        ASSERT_NE (sample, nullptr);
        const auto& audio = *sample->forwardBuffer;
        // Measures from 4000 samples in, so the rendered buffer has to be longer than that.
        const double heard = sonivo::test::measureFrequency (audio.getReadPointer (0), 4000,
                                                             audio.getNumSamples () - 4000);
        // Sample A is a 220 Hz tone, and each semitone multiplies the frequency by the twelfth
        // root of two: offset 12 expects 440 Hz, -12 expects 110 Hz and -7 about 146.8 Hz. The
        // error is taken in cents, hundredths of a semitone, so the tolerance of 3 is equally
        // strict at each pitch.
        EXPECT_NEAR (sonivo::test::cents (heard, 220.0 * std::pow (2.0, offset / 12.0)), 0.0, 3.0);
    }
}
