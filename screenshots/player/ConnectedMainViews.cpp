/*
 * Builds two pictures of the complete plug-in window around a real processor, one with the keys
 * layout and one with pads. Both use the same host component, whose constructor generates and
 * loads the loop files, sets the shared pad-view setting, runs the picture's own arrange step and
 * only then creates the editor. The editor is sized when the host is, and messages are dispatched
 * at that point so that pending updates reach the views before a picture is drawn.
 */
#include "screenshots/player/ConnectedMainViews.h"
#include "screenshots/player/ShotLoops.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoopMixer.h"
#include "engine/settings/SonivoSettings.h"
#include "plugin/editor/SonivoPluginEditor.h"
#include "tests/plugin/PluginTestSupport.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/SonivoMainComponent.h"

namespace sonivo::screenshots
{
namespace
{
/** A player processor with its editor filling the view; the given loops hold generated
    bursts, then the step selects and arranges what the picture shows. */
struct LoadedEditorHost : public juce::Component
{
    // The arrange step is called before the constructor returns, so holding it by reference is
    // enough and nothing keeps it afterwards.
    LoadedEditorHost (bool padView, std::initializer_list<int> loaded,
                      const std::function<void (LoopsViewComponent&, SonivoEngine&)>& arrange)
    {
        SonivoPluginProcessor::setEditorFactory (&SonivoPluginEditor::create);
        auto* settings = SonivoSettings::getInstance ();
        settings->enableTooltips.value.set (false);
        processor = sonivo::test::makePlayerProcessor ();
        auto& engine = processor->getEngine ();

        // Both pictures use this folder. A loop's file name and generator arguments depend only on
        // its number, so loop 4 asks for the same loop4.wav, with 104 as its varying argument, in
        // either picture.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("connected-main-view-shots");
        std::map<int, juce::File> files;
        for (auto loop : loaded)
            files[loop] = writeBurstLoop (folder.getChildFile ("loop" + juce::String (loop) + ".wav"),
                                          44100, 100 + loop, {7.0f, 0.12f, 0.8f});
        loadLoopsAndWait (engine, files);

        // The key area switches the loops view when it hears the setting.
        settings->showPadView.def->getValue ()->setAsBool (padView);
        // Lets the layout switch arrive first, because the next line reads the loopsView pointer
        // and changes its selection.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
        arrange (*processor->getPlayerInstance ().gui->mainComponent->keyAssignmentArea->loopsView, engine);

        editor.reset (dynamic_cast<SonivoPluginEditor*> (processor->createEditor ()));
        addAndMakeVisible (*editor);
    }
    ~LoadedEditorHost () override
    {
        // JUCE expects an editor to be deleted before the processor that created it, so this order
        // matters.
        editor.reset ();
        processor.reset ();
        // The setting is shared by every view of this program.
        SonivoSettings::getInstance ()->showPadView.def->getValue ()->setAsBool (false);
    }
    void resized () override
    {
        editor->setBounds (getLocalBounds ());
        // Let the views hear the last parameter changes and lay themselves out.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (200);
    }

    std::unique_ptr<SonivoPluginProcessor> processor;
    std::unique_ptr<SonivoPluginEditor> editor;
};
} // namespace

std::unique_ptr<juce::Component> createConnectedMainViewKeys ()
{
    return std::make_unique<LoadedEditorHost> (
        false, std::initializer_list<int>{0, 2, 4, 5, 7, 9, 12, 16, 19, 24, 31, 36, 40, 43},
        [] (LoopsViewComponent& view, SonivoEngine& engine) {
            // selectLoop sets the starting selection and the two calls after it extend it, giving
            // loops 4, 5 and 7. The soloed loop 12 and the muted loop 16 are also in the loaded
            // list.
            view.selectLoop (4);
            view.addLoopToSelection (5, true, false, true);
            view.addLoopToSelection (7, true, false, true);
            engine.getLoopMixer ()->setLoopSoloed (12, true);
            engine.getLoopMixer ()->setLoopMuted (16, true);
        });
}

std::unique_ptr<juce::Component> createConnectedMainViewPads ()
{
    return std::make_unique<LoadedEditorHost> (
        true, std::initializer_list<int>{0, 1, 3, 4, 5, 8, 10},
        [] (LoopsViewComponent& view, SonivoEngine& engine) {
            view.selectLoop (3);
            view.addLoopToSelection (4, true, false, true);
            engine.getLoopMixer ()->setLoopMuted (5, true);
        });
}
} // namespace sonivo::screenshots
