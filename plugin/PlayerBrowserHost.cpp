#include "plugin/PlayerBrowserHost.h"

#include "ui/foundation/toolkit/DialogBase.h"

PlayerBrowserHost::PlayerBrowserHost (SonivoPlayerInstance& playerInstance)
    : instance (playerInstance)
{
    shownScreens.setRange (0, 2, true);
}

tvnControllableAPI::Controllable& PlayerBrowserHost::getControllable ()
{
    return *instance.engine->getDispatcher ();
}

void PlayerBrowserHost::addViewParameter (tvnControllableAPI::ParameterDef* parameter,
                                          bool transient)
{
    instance.engine->getDispatcher ()->addParameter (parameter, transient);
}

SonivoSampleLibrary* PlayerBrowserHost::getLibrary ()
{
    return instance.sampleLibrary.get ();
}

void PlayerBrowserHost::updateScreenLayout (int screen, bool visible)
{
    // Hiding the last shown screen is refused, as the main view does.
    if (!visible && shownScreens.countNumberOfSetBits () == 1 && shownScreens[screen])
        return;
    shownScreens.setBit (screen, visible);
}

bool PlayerBrowserHost::isScreenShown (int screen)
{
    return shownScreens[screen];
}

int PlayerBrowserHost::runPopupMenu (const juce::PopupMenu& menu)
{
    juce::PopupMenu shown (menu); // showing is not a const operation
    return shown.show ();
}

int PlayerBrowserHost::runModalDialog (tarvon::DialogBase& dialog)
{
    auto* mainView = instance.gui != nullptr ? instance.gui->mainComponent : nullptr;
    if (mainView != nullptr)
    {
        mainView->addAndMakeVisible (dialog);
        dialog.setCentrePosition (mainView->getLocalBounds ().getCentre ());
    }
    else
    {
        dialog.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        dialog.centreWithSize (dialog.getWidth (), dialog.getHeight ());
        dialog.setVisible (true);
    }

    const int result = dialog.runModalLoop ();

    if (mainView != nullptr)
        mainView->removeChildComponent (&dialog);
    else
        dialog.removeFromDesktop ();
    return result;
}

bool PlayerBrowserHost::getPrelistenPosition (juce::int64&, juce::int64&)
{
    return false;
}
