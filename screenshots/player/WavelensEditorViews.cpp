#include "screenshots/player/WavelensEditorViews.h"
#include "screenshots/player/ShotLoops.h"

#include "engine/core/SonivoEngine.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/PendingViews.h"
#include "ui/player/SonivoComponentConnector.h"
#include "ui/player/WavelensCursor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <thread>

namespace sonivo::screenshots
{
namespace
{
void pump (int ms)
{
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (ms);
}

/** A player instance whose Wavelens editor fills this component, loop 0 loaded, edited and
    playing (the engine's audio callback runs on its own thread while the host lives). */
struct WavelensHost : public juce::Component
{
    WavelensHost (double nextBegin, double nextLength, double begin, double end)
    {
        SonivoSettings::getInstance ();
        instance = new SonivoPlayerInstance (std::make_unique<SonivoLibraryDatabase> (
            [] (SchemaUpdateJob& job) { job.run (nullptr); }));
        auto& engine = *instance->engine;
        main = instance->gui->mainComponent;
        main->setSize (1176, 785);
        connector = new SonivoComponentConnector (instance.get ());
        connector->connectTree (engine.getControllable (), main, {});
        screen = main->wavelensScreen.get ();
        editor = dynamic_cast<WavelensComponent*> (screen->getEditor ());

        auto* root = engine.getControllable ();
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("wavelens-shots");
        loadLoopsAndWait (engine, {{0, writeBurstLoop (folder.getChildFile ("bursts.wav"), 88200, 45)}});

        auto* source = engine.getAudioSource ();
        source->prepareToPlay (256, 44100.0);
        audio = std::thread ([this, source] {
            juce::AudioBuffer<float> block (SonivoEngine::outputChannels, 256);
            while (!stop.load ())
            {
                source->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 256));
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
        // The range in effect first: at the next loop end the engine makes it the pending one
        // too; the pending range is set after that.
        root->findParameter ("loop0.beginLoopFraction")->getValue ()->setAsDouble (begin);
        root->findParameter ("loop0.endLoopFraction")->getValue ()->setAsDouble (end);
        main->keyAssignmentArea->loopsView->selectLoop (0);
        root->findParameter ("master.triggerPlayMode")->getValue ()->setAsBool (true);
        pump (1300);
        root->findParameter ("loop0.nextBeginLoop")->getValue ()->setAsDouble (nextBegin);
        root->findParameter ("loop0.nextLoopLength")->getValue ()->setAsDouble (nextLength);
        pump (50);

        // Borrow the editor from its screen for the picture; it goes back before teardown.
        screen->removeChildComponent (editor);
        addAndMakeVisible (editor);
    }
    ~WavelensHost () override
    {
        stopAudio ();
        instance->engine->getAudioSource ()->releaseResources ();
        removeChildComponent (editor);
        screen->addAndMakeVisible (editor);
        connector = nullptr;
        if (auto* gui = instance->gui.get ())
        {
            delete gui->mainComponent;
            gui->mainComponent = nullptr;
        }
        instance = nullptr;
    }
    void resized () override
    {
        editor->setBounds (getLocalBounds ());
        // The cursor follows the playing loop only while it shows: shown for a moment.
        addToDesktop (0);
        setVisible (true);
        for (int i = 0; i < 10; ++i)
        {
            pump (30);
            editor->cursor->timerCallback ();
        }
        removeFromDesktop ();
        // Held still for the picture: no loop end moves the pending range into effect now.
        stopAudio ();
    }
    void stopAudio ()
    {
        stop = true;
        if (audio.joinable ())
            audio.join ();
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff191919)); }

    SonivoPlayerInstance::Ptr instance;
    SonivoComponentConnector::Ptr connector;
    SonivoMainComponent* main = nullptr;
    WavelensScreen* screen = nullptr;
    WavelensComponent* editor = nullptr;
    std::atomic<bool> stop{false};
    std::thread audio;
};
} // namespace

std::unique_ptr<juce::Component> createWavelensEditorRanges ()
{
    // Pending 0.25 to 0.75 against 0.125 to 0.625 in effect; the default snap mode of 16.
    return std::make_unique<WavelensHost> (0.25, 0.5, 0.125, 0.625);
}

std::unique_ptr<juce::Component> createWavelensEditorWholeSample ()
{
    return std::make_unique<WavelensHost> (0.0, 1.0, 0.0, 1.0);
}
} // namespace sonivo::screenshots
