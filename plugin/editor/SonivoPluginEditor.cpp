/*
 * Shows the player instance's main view inside the host's editor window; the view belongs to the
 * GUI object and is only borrowed here. Size changes travel both ways: resized fits the view to
 * the editor, and the listener fits the editor to the view. The destructor takes back the pointers
 * that the constructor handed out, so the view can remain after the editor is gone.
 */
#include "plugin/editor/SonivoPluginEditor.h"

#include "engine/core/SonivoPrelistenChain.h"
#include "engine/settings/SonivoSettings.h"
#include "plugin/SonivoPluginProcessor.h"
#include "ui/browser/BrowserServices.h"
#include "ui/browser/BrowserSyncArea.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

namespace
{
/** Switches pre-listening off in every browser prelisten and sync area the view holds. */
void switchOffPrelistenAreas (juce::Component& component)
{
    if (auto* areas = dynamic_cast<BrowserAreas*> (&component))
        areas->setPrelistenActive (false);
    if (auto* sync = dynamic_cast<BrowserSyncArea*> (&component))
        sync->setPrelistenActive (false);
    for (auto* child : component.getChildren ())
        switchOffPrelistenAreas (*child);
}
} // namespace

SonivoPluginEditor::MainComponentResizeListener::MainComponentResizeListener (
    SonivoPluginEditor* ownerEditor, juce::Component* main)
    : editor (ownerEditor), mainComponent (main)
{
    if (main != nullptr)
        main->addComponentListener (this);
}

// The pointer to the view turns null if the view is deleted first, in which case there is nothing
// to unregister from.
SonivoPluginEditor::MainComponentResizeListener::~MainComponentResizeListener ()
{
    if (auto* main = mainComponent.getComponent ())
        main->removeComponentListener (this);
}

// The comparison ends the exchange of sizes: once the editor has taken the view's size, resized
// sets equal bounds and no further change follows.
void SonivoPluginEditor::MainComponentResizeListener::componentMovedOrResized (
    juce::Component& component, bool, bool)
{
    if (editor == nullptr)
        return;
    if (component.getWidth () != editor->getWidth () ||
        component.getHeight () != editor->getHeight ())
        editor->setSize (component.getWidth (), component.getHeight ());
}

//==============================================================================
SonivoPluginEditor::SonivoPluginEditor (SonivoPluginProcessor& processor, SonivoPlayerGUI& guiObject)
    : juce::AudioProcessorEditor (processor),
      MainApplicationCommandTarget (&processor.getPlayerInstance ()),
      gui (&guiObject),
      engine (processor.getPlayerInstance ().engine),
      playerInstance (&processor.getPlayerInstance ())
{
    // Makes JUCE call getAllCommands and getCommandInfo on this editor, which fills the instance's
    // command manager before menus use it.
    playerInstance->commandManager->registerAllCommandsForTarget (this);

    auto* main = gui->mainComponent;
    jassert (main != nullptr);
    main->setVisible (true);
    addAndMakeVisible (main);

    // Attached before the layout calls below, so that a size change they cause in the view also
    // reaches the editor.
    resizeListener = new MainComponentResizeListener (this, main);
    // Deleted one message later, after the editor's own deletion has finished.
    tarvon::ComponentOwnedObjectDeleteHelper<MainComponentResizeListener>::attach (
        *this, resizeListener, true);

    boundsConstrainer = std::make_unique<SonivoBoundsConstrainer> (main);
    // The range excludes no practical size, and the zero amounts below let the window leave the
    // screen completely.
    boundsConstrainer->setSizeLimits (0, 0, 0x3fffffff, 0x3fffffff);
    boundsConstrainer->setMinimumOnscreenAmounts (0, 0, 0, 0);
    main->boundsConstrainer = boundsConstrainer.get ();

    // 0: browser only, 1: both, 2: Wavelens only; the view refuses to hide its last screen.
    const int preferredView = SonivoSettings::getInstance ()->preferredView.value.get ();
    main->updateScreenLayout (SonivoMainComponent::browserBit, preferredView < 2);
    main->updateScreenLayout (SonivoMainComponent::wavelensBit, preferredView > 0);

    setConstrainer (boundsConstrainer.get ());
    // A display on which no allowed width fits leaves the editor unsized; a host cannot
    // open an empty window, so it then takes the main component's size.
    if (getWidth () == 0 || getHeight () == 0)
        setSize (main->getWidth (), main->getHeight ());

    setWantsKeyboardFocus (true);
    startTimer (200);
}

// Detaches in steps: first the timer and listener, which could still call in, then the view, and
// the constrainer last.
SonivoPluginEditor::~SonivoPluginEditor ()
{
    stopTimer ();
    // The listener outlives this editor by one message; from now on it leaves it alone.
    if (resizeListener != nullptr)
        resizeListener->editor = nullptr;

    // Takes the view out of the child list without deleting it.
    removeAllChildren ();

    if (auto* main = gui != nullptr ? gui->mainComponent : nullptr)
    {
        // Clears the pointer only if it is still this editor's, so a constrainer installed by
        // another editor stays in place.
        if (main->boundsConstrainer == boundsConstrainer.get ())
            main->boundsConstrainer = nullptr;
        switchOffPrelistenAreas (*main);
    }
    if (engine != nullptr)
        if (auto* prelisten = engine->getPrelistenChain ())
            prelisten->loadSample ({});

    engine = nullptr;
    gui = nullptr;
    // The base class holds a plain pointer to the constrainer, so it must let go before the object
    // is deleted.
    setConstrainer (nullptr);
    boundsConstrainer.reset ();
}

juce::AudioProcessorEditor* SonivoPluginEditor::create (SonivoPluginProcessor& processor)
{
    return new SonivoPluginEditor (processor, *processor.getPlayerInstance ().gui);
}

void SonivoPluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void SonivoPluginEditor::resized ()
{
    if (gui != nullptr && gui->mainComponent != nullptr)
        gui->mainComponent->setBounds (0, 0, getWidth (), getHeight ());
}

// Polls every 200 ms until both editor and view are on screen, because a component that is not
// showing cannot take the keyboard focus. The timer then stops, so the focus is grabbed just once.
void SonivoPluginEditor::timerCallback ()
{
    auto* main = gui != nullptr ? gui->mainComponent : nullptr;
    if (main == nullptr || !isShowing () || !main->isShowing ())
        return;
    stopTimer ();
    grabKeyboardFocus ();
}
