/*
 * Sorts each component of the walk by its class: views it knows are wired by hand, and the true
 * answer claims them, while false leaves them to the generic binding by name. The tree can be
 * walked more than once, so several branches first look at a field of the view that is set once it
 * is wired. The loops view gets its keys, pads and solo/mute buttons from here, and the key
 * assignment area gets its parameters, listeners and first refresh. The player's engine has to
 * exist before these views are visited.
 */
#include "ui/player/SonivoComponentConnector.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoSampleLibrary.h"
#include "plugin/SonivoPlayerInstance.h"
#include "plugin/export/ExportDragSource.h"
#include "ui/browser/BrowserScreen.h"
#include "ui/browser/SmallBrowser.h"
#include "ui/player/JobQueueProgressBar.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/OctaveSelector.h"
#include "ui/player/PadComponent.h"
#include "ui/player/MenuAreaComponent.h"
#include "ui/player/TopBarComponent.h"
#include "ui/player/PendingViews.h"
#include "ui/player/SonivoMainComponent.h"
#include "ui/player/SoloMuteComponent.h"

SonivoComponentConnector::SonivoComponentConnector (SonivoPlayerInstance* playerInstance)
    : player (playerInstance)
{
}

bool SonivoComponentConnector::isWhiteKey (int loopIndex) noexcept
{
    // The remainder folds all octaves onto one: 13 % 12 = 1 is black, 12 % 12 = 0 is white. A
    // negative index leaves a remainder of zero or below, matches no case and counts as white.
    switch (loopIndex % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return false;
        default: return true;
    }
}

bool SonivoComponentConnector::connectCustomComponent (Controllable*, juce::Component* component,
                                                       const juce::String&, Parameter*)
{
    // Without a player there is nothing to wire to, so even the player's own views are answered
    // with false.
    if (component == nullptr || player == nullptr)
        return false;
    if (auto* view = dynamic_cast<LoopsViewComponent*> (component))
    {
        connectLoopsView (*view);
        return true;
    }
    if (auto* area = dynamic_cast<KeyAssignmentArea*> (component))
    {
        connectKeyAssignmentArea (*area);
        return true;
    }
    if (auto* bar = dynamic_cast<JobQueueProgressBar*> (component))
    {
        // The parameter can be null here, when the engine or its sample manager is absent.
        bar->connect (*this, findJobQueueProgress ());
        return true;
    }
    if (auto* menuArea = dynamic_cast<MenuAreaComponent*> (component))
    {
        // A menu area that already has its instance is still claimed, so a second walk neither
        // sets it again nor hands it to the generic binding.
        if (menuArea->instance == nullptr)
            menuArea->setPlayerInstance (*this, player);
        return true;
    }
    if (auto* screen = dynamic_cast<BrowserScreen*> (component))
    {
        // This test has to stand before the ancestor test below, which looks only at parents and
        // so would not recognise the screen itself.
        connectBrowserScreen (*screen);
        return true;
    }
    // The browser's areas and everything inside them are bound by the screen's own connect,
    // which the walk reaches after them (children come first); none is bound twice.
    if (component->findParentComponentOfClass<BrowserScreen> () != nullptr)
        return true;
    if (auto* strip = dynamic_cast<SmallBrowser*> (component))
    {
        // Only a small browser outside the library screen gets this far; one inside it has been
        // claimed by the ancestor test above.
        strip->connect (*player->engine->getControllable ());
        // The main component starts with a plain placeholder as its browser screen. Until
        // setBrowserScreen has put a real BrowserScreen there, the cast gives null and the strip
        // is left without a list area.
        if (auto* main = strip->findParentComponentOfClass<SonivoMainComponent> ())
            if (auto* screen = dynamic_cast<BrowserScreen*> (main->browserScreen.get ()))
                strip->setListArea (&screen->getListArea ());
        return true;
    }
    if (auto* bar = dynamic_cast<TopBarComponent*> (component))
    {
        // The tempo field doubles as the mark of a connected bar: once it is set, later visits
        // skip the connect.
        if (bar->masterBpm == nullptr)
            bar->connect (*this, *player);
        return true;
    }
    // The bar binds its tempo field and buttons itself, whose names are parameter paths.
    if (auto* bar = dynamic_cast<TopBarComponent*> (component->getParentComponent ());
        bar != nullptr && bar->bindsOwnWidget (component))
        return true;
    // Widgets named by parameter path whose parent binds them itself (to every selected loop).
    if (auto* parent = component->getParentComponent ();
        parent != nullptr && parent->getProperties ().contains (bindsOwnWidgetsProperty))
        return true;
    if (auto* dragSource = dynamic_cast<ExportDragSource*> (component))
    {
        // The drag source gets its export task from the engine alone; nothing of the player's
        // other state is passed.
        ExportDragSource::createExportTask (*dragSource, *player->engine);
        return true;
    }
    if (auto* screen = dynamic_cast<WavelensScreen*> (component))
    {
        // Reached by the walk over the main component and again by the walk over the screen:
        // the second visit finds it wired and changes nothing.
        if (screen->engine == nullptr)
        {
            // The engine is stored before the editor hook runs, so the hook finds it in place, and
            // the stored pointer is also what stops a second visit.
            screen->engine = player->engine.get ();
            if (screen->bindEditor)
                screen->bindEditor (*this, *player);
        }
        return true;
    }
    // None of the player's views matched, so the caller may go on and bind the component by its
    // name.
    return false;
}

tvnControllableAPI::Parameter* SonivoComponentConnector::findJobQueueProgress () const
{
    // The preparation thread's own parameter: the engine's root does not forward it.
    auto* samples = player->engine != nullptr ? player->engine->getSampleManager () : nullptr;
    // Both the progress bar and the key assignment area take their parameter from here, so they
    // follow the same queue.
    return samples != nullptr ? samples->getPreparationThread ().findParameter ("jobQueueProgress")
                              : nullptr;
}

void SonivoComponentConnector::connectBrowserScreen (BrowserScreen& screen)
{
    // The screen's own connected state guards both calls below, so the list area is not connected
    // a second time either.
    if (screen.isConnected ())
        return;
    screen.connect ();
    // Runs after the screen's connect, because the list area is given the host and the areas that
    // the screen hands out.
    screen.getListArea ().connect (screen.getHost (), screen.getAreas ());
}

void SonivoComponentConnector::connectLoopsView (LoopsViewComponent& view)
{
    // Without this return a second walk would add another key, pad and solo/mute button for every
    // loop.
    if (view.instance != nullptr)
        return;
    auto& engine = *player->engine;
    view.connect (*player);

    for (int i = 0; i < engine.getNumLoops (); ++i)
    {
        const bool white = isWhiteKey (i);
        // The three components of a loop share its index, which ties them together. The connector
        // keeps no pointer to them; they are handed to the view.
        auto* key = new KeyComponent (i, *player, view, white);
        key->whiteKey = white;
        auto* soloMute = new SoloMuteComponent (i, engine);
        auto* pad = new PadComponent (i, *player, view);
        // The view adds all three hidden, the white keys behind every other child.
        view.addLoopComponents (key, soloMute, pad);
        // Only the key is shown here. The pad and the solo/mute button stay hidden until something
        // else shows them.
        key->setVisible (true);
    }
    // The view mode is chosen once all loops have their components, so that it covers the full
    // set. The layout is then run by hand, since adding children does not change the view's size
    // and so triggers no resize.
    view.setViewMode (0);
    view.resized ();
}

void SonivoComponentConnector::connectKeyAssignmentArea (KeyAssignmentArea& area)
{
    auto& engine = *player->engine;
    auto* root = engine.getControllable ();
    // Registers the area on a parameter and returns the handle to store. An unknown parameter
    // gives a null handle and no registration, so callers can pass a lookup result straight in.
    auto listen = [&area] (Parameter* p) {
        if (p != nullptr)
            p->addListener (&area, false);
        return KeyAssignmentArea::ParameterPtr (p);
    };

    // Engine, library and undo manager are stored before the callbacks further down are called by
    // hand. The library and the loops view may be missing, but the player must have an undo
    // manager.
    area.engine = &engine;
    area.library = player->sampleLibrary.get ();
    if (area.library != nullptr)
        area.library->addChangeListener (&area);
    area.undoManager = player->undoManager.get ();
    area.undoManager->addChangeListener (&area);
    if (area.loopsView != nullptr)
        area.loopsView->addChangeListener (&area);

    area.triggerPlayModeParameter = listen (root->findParameter ("master.triggerPlayMode"));
    area.triggerPlayModeAvailableParameter = listen (root->findParameter ("master.triggerPlayModeAvailable"));
    if (area.outputBusCombo != nullptr)
        connectComponent (root->findParameter ("editLoop.outputBus"), area.outputBusCombo, -1);
    // The area does not register itself for the gain. The label and the slider are bound to the
    // one parameter instead, so they show the same value.
    area.gainDbParameter = root->findParameter ("master.gainDb");
    if (area.gainDbParameter != nullptr)
    {
        connectComponent (area.gainDbParameter.get (), area.gainLabel, -1);
        connectComponent (area.gainDbParameter.get (), area.gainSlider, -1);
    }
    area.clippingParameter = listen (root->findParameter ("master.clipping"));
    // The area itself is bound to the clipping parameter here, not one of its child widgets.
    if (area.clippingParameter != nullptr)
        addBinding (&area, nullptr, area.clippingParameter.get (), &area, false, nullptr);
    // Registering as a change listener reports nothing about the present state, so the callback is
    // called directly with the undo manager as its source.
    area.changeListenerCallback (area.undoManager);

    // The gain label's listener only holds the parameter for the label.
    struct MasterGainLabelListener : public juce::MouseListener
    {
        explicit MasterGainLabelListener (Parameter* p) : gainDb (p) {}
        KeyAssignmentArea::ParameterPtr gainDb;
    };
    // The handle is null when the engine has no gain parameter; the listener is created all the
    // same.
    area.masterGainLabelListener = std::make_unique<MasterGainLabelListener> (area.gainDbParameter.get ());

    connectComponent (root->findParameter ("triggerSwitch"), area.linkButton, -1);
    area.doubleSizeParameter = listen (root->findParameter ("DoubleSizeScreenMode"));
    area.jobQueueProgressParameter = listen (findJobQueueProgress ());
    // When there is no settings object, the pad/key switch stays unbound and the area keeps no
    // handle for the setting.
    if (auto* settings = SonivoSettings::getInstance ())
    {
        connectComponent (settings->showPadView.def, area.padKeySwitch, -1);
        area.showPadViewSetting = listen (settings->showPadView.def);
        // Sent after the area has registered, so that it receives the present value and not just
        // later changes.
        settings->showPadView.def->notifyListeners (false);
    }
    area.changeListenerCallback (nullptr);
    area.updateFooterWidths ();

    // An already filled list is left alone, as another pass would append a second state for every
    // loop.
    if (auto* selector = area.octaveSelector; selector != nullptr && selector->loopStates.isEmpty ())
    {
        for (int i = 0; i < engine.getNumLoops (); ++i)
        {
            auto* loop = engine.getLoop (i);
            int index = loop != nullptr ? loop->engineLoopIndex : -1;
            // A loop without an engine index is looked up by its pointer: one found in slot 5 with
            // index -1 gets 5. The search does not stop at a match, so the last matching slot
            // counts.
            if (index < 0)
                for (int j = 0; j < engine.getNumLoops (); ++j)
                    if (engine.getLoop (j) == loop)
                        index = j;
            selector->loopStates.add (new OctaveSelector::LoopState (index, selector, loop));
        }
        selector->repaint ();
    }
}
