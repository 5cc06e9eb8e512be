/*
 * Gives a player instance's main view its library browser screen.
 */
#include "plugin/PlayerBrowserScreen.h"

#include "ui/player/SonivoMainComponent.h"

PlayerBrowserScreen::PlayerBrowserScreen (SonivoPlayerInstance& instance)
    : PlayerBrowserHostOwner (instance), BrowserScreen (ownedHost)
{
}

void PlayerBrowserScreen::installInto (SonivoPlayerInstance& instance)
{
    // The instance's constructor calls this after setting gui; any earlier, no screen would be
    // installed.
    auto* mainView = instance.gui != nullptr ? instance.gui->mainComponent : nullptr;
    if (mainView != nullptr)
        mainView->setBrowserScreen (std::make_unique<PlayerBrowserScreen> (instance));
}
