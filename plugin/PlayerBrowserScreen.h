#pragma once

#include "plugin/PlayerBrowserHost.h"
#include "ui/browser/BrowserScreen.h"

#include <memory>

/** Holds the browser host of a PlayerBrowserScreen, so that the host is built before, and
    deleted after, the screen that works through it. */
struct PlayerBrowserHostOwner
{
    explicit PlayerBrowserHostOwner (SonivoPlayerInstance& instance) : ownedHost (instance) {}
    PlayerBrowserHost ownedHost;
};

/** The library browser screen of a player instance's main view, together with the host it
    works through (a PlayerBrowserHost over the instance). The main view's library sits below
    the plug-in shell, so the shell builds this screen and hands it to the main view
    (installInto); the component connector connects it when it walks the main view.

    Lifecycle: owned by the main view from installInto on; owns its host, which goes after the
    screen's own parts. Threads: message thread only. */
class PlayerBrowserScreen : private PlayerBrowserHostOwner, public BrowserScreen
{
public:
    explicit PlayerBrowserScreen (SonivoPlayerInstance& instance);

    PlayerBrowserHost& getPlayerHost () noexcept { return ownedHost; }

    /** Builds a screen over the instance and puts it into the instance's main view; nothing
        when the instance has none. Once per instance: the screen registers its view flags in
        the engine's controllable for good. */
    static void installInto (SonivoPlayerInstance& instance);
};
