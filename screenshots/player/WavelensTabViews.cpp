/*
 * Shows the editor screen of a real player instance and plays mouse gestures on it.
 * WavelensTabHost starts the instance, connects its components, loads a generated loop and borrows
 * the screen from the main view; makeTabHost then gives it a size, which lays out the editors
 * before any gesture is sent. The gestures call the mouse handlers directly on the message thread,
 * and the message loop is run afterwards so that the editors catch up with the changed values.
 * Teardown has to hand the screen back before the main component is deleted.
 */
#include "screenshots/player/WavelensTabViews.h"
#include "screenshots/player/ShotLoops.h"

#include "engine/core/SonivoEngine.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/editor/SliceModeEditor.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/editor/WavelensTab.h"
#include "ui/editor/XyModeEditor.h"
#include "ui/player/PendingViews.h"
#include "ui/player/SonivoComponentConnector.h"
#include "ui/player/SonivoMainComponent.h"
#include "ui/player/SonivoPalette.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace sonivo::screenshots
{
namespace
{
/** A player instance with loop 0 loaded, its Wavelens screen (with the editor) filling this
    component, connected as in the plug-in. */
struct WavelensTabHost : public juce::Component
{
    WavelensTabHost ()
    {
        // Called for its effect alone: the settings instance exists before the player is built.
        SonivoSettings::getInstance ();
        // The callback runs the schema job to its end right where it is called, instead of handing
        // it to another thread.
        instance = new SonivoPlayerInstance (std::make_unique<SonivoLibraryDatabase> (
            [] (SchemaUpdateJob& job) { job.run (nullptr); }));
        auto* main = instance->gui->mainComponent;
        connector = new SonivoComponentConnector (instance.get ());
        connector->connectTree (instance->engine->getControllable (), main, {});
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("wavelens-shots");
        // One second of audio with a burst every 11025 frames. The fixed seed gives the same
        // noise, and so the same waveform, on each run. The call returns once the sample is loaded
        // or its waiting time is over.
        loadLoopsAndWait (*instance->engine, {{0, writeBurstLoop (folder.getChildFile ("loop0.wav"), 44100, 7)}});
        screen = main->wavelensScreen.get ();
        editor = dynamic_cast<WavelensComponent*> (screen->getEditor ());
        // Borrow the screen from the main view for the picture; it goes back before teardown.
        parent = screen->getParentComponent ();
        parent->removeChildComponent (screen);
        addAndMakeVisible (screen);
    }
    ~WavelensTabHost () override
    {
        // The screen belongs to the main component and is only on loan here, so it returns to its
        // old parent while that parent still exists.
        removeChildComponent (screen);
        parent->addChildComponent (screen);
        // The connector is let go while the components it was connected to are still there. The
        // main component follows, its pointer cleared so that nothing reaches it when the instance
        // is released last.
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
        screen->setBounds (getLocalBounds ());
        // Draws the waveform image straight away for the bounds just set, so a picture taken right
        // after a resize has it.
        editor->renderWaveformImage ();
    }
    // Sends a press without a release to the tab with this caption, just inside its corner; an
    // unknown caption does nothing.
    void click (const juce::String& caption)
    {
        for (auto* c : editor->tabs)
            if (auto* tab = dynamic_cast<WavelensTab*> (c); tab != nullptr && tab->getCaption () == caption)
                tab->mouseDown (event (*tab, {1.0f, 1.0f}, {1.0f, 1.0f}, false));
    }
    static juce::MouseEvent event (juce::Component& c, juce::Point<float> at, juce::Point<float> down, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime ();
        return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                 down, now, 1, dragged);
    }

    SonivoPlayerInstance::Ptr instance;
    SonivoComponentConnector::Ptr connector;
    WavelensScreen* screen = nullptr;
    WavelensComponent* editor = nullptr;
    juce::Component* parent = nullptr;
};

/** Lays the host out at the screenshot size before it is changed, so editors have their
    bounds when the gestures run. */
std::unique_ptr<WavelensTabHost> makeTabHost ()
{
    auto host = std::make_unique<WavelensTabHost> ();
    host->setSize (672, 672);
    return host;
}
} // namespace

std::unique_ptr<juce::Component> createWavelensTabs () { return makeTabHost (); }

std::unique_ptr<juce::Component> createWavelensGainSlicesAfterSweep ()
{
    auto host = makeTabHost ();
    // The snap mode is set before the tab is opened, so it already applies to the sweep.
    host->instance->engine->getControllable ()->findParameter ("editLoop.gain.snapMode")->getValue ()->setAsInt (16);
    host->click ("SEQUENCE");
    auto* slices = host->editor->defaultSliceEditor;
    // A sweep once round from twelve o'clock, rising and falling; held down so the bubble shows.
    const float w = (float) slices->getWidth ();
    // Turns a share of a full turn and a radial level into a point. Level 0 lies about 0.07 w from
    // the centre and level 1 about 0.425 w. Angles run clockwise from the top: a fraction of 0.25
    // gives sine 1 and cosine 0, a point straight right of the centre. The width serves both axes,
    // so the editor is taken to be square.
    const auto point = [w] (double fraction, double radial)
    {
        const double d = radial * (0.415 - 0.06) * w + 0.06 * w + 0.025 * 0.415 * w;
        const double a = fraction * juce::MathConstants<double>::twoPi;
        return juce::Point<float> ((float) (w / 2 + d * std::sin (a)), (float) (w / 2 - d * std::cos (a)));
    };
    const auto start = point (0.02, 0.9);
    slices->mouseDown (WavelensTabHost::event (*slices, start, start, false));
    for (int step = 1; step <= 60; ++step)
    {
        // Runs from 0.0355 to 0.95 and so stops before crossing twelve o'clock again. A step of
        // 0.0155 is about a quarter of a sixteenth of the ring, so no sixteenth is jumped over.
        const double f = 0.02 + step * 0.0155;
        // Two waves per round: the level nears 0.95 at the top and bottom of the ring and falls to
        // 0.15 at the right and left.
        const double radial = 0.55 + 0.4 * std::cos (f * 2.0 * juce::MathConstants<double>::twoPi);
        slices->mouseDrag (WavelensTabHost::event (*slices, point (f, radial), start, true));
    }
    // The editor hears of its slices on the message thread.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    return host;
}

std::unique_ptr<juce::Component> createWavelensXyEditor ()
{
    auto host = makeTabHost ();
    host->click ("EDIT");
    auto* pad = host->editor->defaultXyEditor;
    pad->createComponentSnapshot (pad->getLocalBounds ()); // lays the pad out
    // Valid only after the snapshot above, since painting is what sets the pad's bounds.
    const auto area = pad->getPadBounds ();
    const juce::Point<float> from = area.getCentre ();
    // The target is 65% across and 30% down: on a pad of 200 x 200 at (10, 10) the drag goes from
    // (110, 110) to (140, 70).
    const juce::Point<float> to (area.getX () + 0.65f * area.getWidth (), area.getY () + 0.3f * area.getHeight ());
    pad->mouseDown (WavelensTabHost::event (*pad, from, from, false));
    pad->mouseDrag (WavelensTabHost::event (*pad, to, from, true));
    // Unlike the slice sweep, this gesture is released, so the picture shows the pad after the
    // drag has ended.
    pad->mouseUp (WavelensTabHost::event (*pad, to, from, true));
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    return host;
}
} // namespace sonivo::screenshots
