/*
 * Shows the loops view of a real player instance on its own, with generated loops in chosen slots.
 * LoopsViewHost builds and connects the instance, takes the view out of the key area and loads the
 * loops, all before its constructor returns. The factories then set the layout, the selection and
 * the mixer states. The final layout happens in resized(), which first lets pending messages run.
 * Teardown has a fixed order, because the view belongs to the main component and is only borrowed.
 */
#include "screenshots/player/LoopsViewViews.h"
#include "screenshots/player/ShotLoops.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoopMixer.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/PadComponent.h"
#include "ui/player/SonivoComponentConnector.h"
#include "ui/player/SonivoPalette.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace sonivo::screenshots
{
namespace
{
/** A player instance whose loops view fills this component, connected as in the plug-in. */
struct LoopsViewHost : public juce::Component
{
    explicit LoopsViewHost (std::initializer_list<int> loaded)
    {
        SonivoSettings::getInstance ();
        // The callback runs the schema update at once on the calling thread, so no separate job
        // has to be waited for.
        instance = new SonivoPlayerInstance (std::make_unique<SonivoLibraryDatabase> (
            [] (SchemaUpdateJob& job) { job.run (nullptr); }));
        auto* main = instance->gui->mainComponent;
        connector = new SonivoComponentConnector (instance.get ());
        connector->connectTree (instance->engine->getControllable (), main, {});
        view = main->keyAssignmentArea->loopsView;
        // Borrow the view from the main view for the picture; it goes back before teardown.
        main->keyAssignmentArea->removeChildComponent (view);
        addAndMakeVisible (view);

        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("loops-view-shots");
        std::map<int, juce::File> files;
        // The loop number is the slot, part of the file name and an input to the generator: loop 4
        // is written to loop4.wav. A number given twice still makes one entry.
        for (auto loop : loaded)
            files[loop] = writeBurstLoop (folder.getChildFile ("loop" + juce::String (loop) + ".wav"), 22050,
                                          loop, {8.0f, 0.15f, 0.8f});
        loadLoopsAndWait (*instance->engine, files);
    }
    // Undoes the constructor step by step. The view returns to the key area first, so that it is
    // part of the main component's tree again; the connector goes while the components it
    // connected still exist; then the main component is deleted and its pointer cleared; the
    // instance goes last.
    ~LoopsViewHost () override
    {
        removeChildComponent (view);
        instance->gui->mainComponent->keyAssignmentArea->addChildComponent (view);
        connector = nullptr;
        if (auto* gui = instance->gui.get ())
        {
            delete gui->mainComponent;
            gui->mainComponent = nullptr;
        }
        instance = nullptr;
    }
    void paint (juce::Graphics& g) override { g.fillAll (SonivoPalette::keyAreaBackgroundColour); }
    void resized () override
    {
        // Let the views hear the last parameter changes (the key area lays the view out in
        // its own section then) before the view takes this component's bounds.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
        view->setBounds (getLocalBounds ());
        // Updates the visible pads directly, so the picture does not depend on a later refresh.
        for (auto* pad : view->padComponents)
            if (pad->isVisible ())
                pad->updateState ();
        view->updateInfoOverlay ();
    }

    SonivoPlayerInstance::Ptr instance;
    SonivoComponentConnector::Ptr connector;
    // Borrowed, not owned: the destructor hands it back.
    LoopsViewComponent* view = nullptr;
};
} // namespace

std::unique_ptr<juce::Component> createLoopsViewTwoRowKeys ()
{
    auto host = std::make_unique<LoopsViewHost> (std::initializer_list<int>{0, 2, 4, 5, 7, 9, 12, 14, 16, 19, 24, 38, 40, 43});
    auto& view = *host->view;
    view.setViewMode (0);
    // The first argument is the view mode the value is for, so it must match setViewMode. Two rows
    // of 36 make 72 keys, as many as the single row of 72 in the next view.
    view.setNumLoopsPerRow (0, 36);
    view.setNumRows (0, 2);
    view.selectLoop (4);
    view.addLoopToSelection (5, true, false, true);
    view.addLoopToSelection (7, true, false, true);
    auto* mixer = host->instance->engine->getLoopMixer ();
    // Solo and mute are set on the engine's mixer, not on the view; resized() gives such changes
    // time to arrive.
    mixer->setLoopSoloed (12, true);
    mixer->setLoopMuted (16, true);
    return host;
}

std::unique_ptr<juce::Component> createLoopsViewOneRowKeys ()
{
    auto host = std::make_unique<LoopsViewHost> (std::initializer_list<int>{0, 3, 7, 10, 24, 31});
    auto& view = *host->view;
    view.setViewMode (0);
    view.setNumLoopsPerRow (0, 72);
    view.setNumRows (0, 1);
    view.selectLoop (7);
    host->instance->engine->getLoopMixer ()->setLoopSoloed (3, true);
    host->instance->engine->getLoopMixer ()->setLoopMuted (10, true);
    return host;
}

std::unique_ptr<juce::Component> createLoopsViewPads ()
{
    auto host = std::make_unique<LoopsViewHost> (std::initializer_list<int>{0, 1, 3, 4, 5});
    auto& view = *host->view;
    view.setViewMode (1);
    // Pads are mode 1, so the settings here take 1 as their first argument.
    view.setNumLoopsPerRow (1, 6);
    view.setOffset (1, 0);
    view.selectLoop (1);
    view.addLoopToSelection (3, true, false, true);
    host->instance->engine->getLoopMixer ()->setLoopMuted (4, true);
    return host;
}

std::unique_ptr<juce::Component> createLoopsViewDragHighlight ()
{
    // A library sample hovering over loop 14 in the chromatic mode: 25 keys around it flagged.
    auto host = std::make_unique<LoopsViewHost> (std::initializer_list<int>{0, 2, 4, 14, 26});
    auto& view = *host->view;
    view.setMappingMode (1);
    // Calls the drag handler directly with a made-up source, so no real drag is needed. No drag
    // exit follows, which leaves the highlight on for the picture.
    view.keyComponents[14]->itemDragEnter (
        juce::DragAndDropTarget::SourceDetails (juce::String ("sonivo:Bank/Loops/x.wav"), nullptr, {}));
    return host;
}

std::unique_ptr<juce::Component> createLoopsViewEmptyHint ()
{
    // With no loops the host still goes through the loading step, with an empty map.
    auto host = std::make_unique<LoopsViewHost> (std::initializer_list<int>{});
    host->view->setViewMode (0);
    host->view->setNumLoopsPerRow (0, 36);
    host->view->setNumRows (0, 2);
    return host;
}
} // namespace sonivo::screenshots
