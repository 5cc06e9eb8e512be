#include "engine/core/SonivoLoop.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "tests/library/ArchiveWriter.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/MessagePump.h"
#include "engine/core/SonivoPrelistenChain.h"
#include "ui/foundation/toolkit/OverlayManager.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/SonivoMainComponent.h"
#include "ui/player/LoopDrops.h"
#include "ui/player/LoopsViewComponent.h"

#include <gtest/gtest.h>

namespace
{
const juce::String dropBankTitle ("Drop Grooves");
const juce::String dropUrlA ("sonivo:Drop Grooves/Loops/Pulse_120_a.wav");
const juce::String dropUrlB ("sonivo:Drop Grooves/Loops/Pulse_120_b.wav");

/** A player processor whose real library holds a soundbank of two short loops. */
std::unique_ptr<SonivoPluginProcessor> makeProcessorWithDropBank ()
{
    auto library =
        std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    library->reloadSoundbankList ();
    if (library->findSoundbankByTitle (dropBankTitle) == nullptr)
    {
        juce::StringPairArray info;
        info.set ("title", dropBankTitle);
        info.set ("serial", "90290043");
        sonivo::test::ArchiveTree tree;
        tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
        tree.add ("Loops/Pulse_120_a.wav", sonivo::test::makeSineWav (220.0, 2.0));
        tree.add ("Loops/Pulse_120_b.wav", sonivo::test::makeSineWav (330.0, 2.0));
        const auto archive = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                 .getChildFile ("drops.sonivo");
        tree.writeTo (archive);
        std::atomic<double> progress{0.0};
        library->addSoundbank (archive, progress);
        library->reloadSoundbankList ();
    }
    return std::make_unique<SonivoPluginProcessor> (std::move (library));
}

/** Holds the given modifier keys as the current ones for the scope. */
struct HeldModifiers
{
    explicit HeldModifiers (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
    ~HeldModifiers () { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (); }
};
} // namespace

TEST (LoopDropOnThePlayer, BrowserSamplesLoadIntoTheRealEngineAndUndoInOneStep)
{
    auto processor = makeProcessorWithDropBank ();
    auto& engine = processor->getEngine ();
    auto& undo = *processor->getPlayerInstance ().undoManager;
    auto* view = processor->getPlayerInstance ().gui->mainComponent->keyAssignmentArea->loopsView;
    ASSERT_NE (processor->getPlayerInstance ().sampleLibrary->findSoundbankByTitle (dropBankTitle), nullptr);
    auto param = [&] (int loop, const char* name) {
        return engine.getLoop (loop)->getControllable ()->findParameter (name);
    };
    auto fileName = [&] (int loop) { return param (loop, "fileName")->getValue ()->toString (); };
    auto loaded = [&] (int loop) { return param (loop, "totalLength")->getValue ()->getAsInt () > 0; };

    view->selectLoop (9);
    view->setMappingMode (0);
    auto* key = view->keyComponents[0];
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
    EXPECT_EQ (fileName (2), dropUrlB);
    EXPECT_EQ (fileName (0), dropUrlA);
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
    auto& engine = processor->getEngine ();
    auto* main = processor->getPlayerInstance ().gui->mainComponent;
    auto* view = main->keyAssignmentArea->loopsView;
    auto* prelistenFlag = engine.getPrelistenChain ()->getControllable ()->findParameter (
        "enableIntonixOnPreListening");
    ASSERT_NE (prelistenFlag, nullptr);
    const int limit = engine.getMaxIntonixInstanceCount ();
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
        for (int i = 0; i < limit; ++i)
            engine.getLoop (40 + i)->getIntonixEnabledParameter ()->getValue ()->setAsBool (c.atLimit);
        prelistenFlag->getValue ()->setAsBool (c.prelistenOn);
        view->setMappingMode (0);
        view->keyComponents[3]->itemDropped (
            juce::DragAndDropTarget::SourceDetails (dropUrlA, nullptr, {}));
        EXPECT_EQ (overlayShown (), c.shown);
        if (!overlayShown ())
            continue;

        // The warning's "OK" closes it.
        tarvon::OverlayManager::HideButton* ok = nullptr;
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
        ok->triggerClick ();
        sonivo::test::pumpMessagesUntil ([&] { return !overlayShown (); }, 2000);
        EXPECT_FALSE (overlayShown ());
    }
}
