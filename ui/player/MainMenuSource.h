#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SonivoPlayerInstance;
namespace tvnControllableToolbox
{
class ControllableComponentConnector;
}

/** Where the top bar and the menu area take the player's menus from, by name ("Sonivo",
    "Help", "UISize"); the items of a menu carry out their own actions. The player's main menu
    model provides it; views never build menu items themselves.

    Lifecycle: owned by the view that asks it for menus; it keeps the player instance handed to
    it, which outlives the view. Threads: message thread only. */
class MainMenuSource
{
public:
    virtual ~MainMenuSource () = default;

    /** The menu of the given name (the index is the menu bar's, 0 for these views). */
    virtual juce::PopupMenu getMenuForIndex (int topLevelMenuIndex,
                                             const juce::String& menuName) = 0;

    /** Keeps the instance whose commands the menus carry out; the connector is not used. */
    virtual void
    setPlayerInstance (tvnControllableToolbox::ControllableComponentConnector& connector,
                       SonivoPlayerInstance* instance) = 0;
};

/** The player's main menu for a new view: what the installed factory makes, else empty menus
    (a program that links the views without the plug-in's commands). */
std::unique_ptr<MainMenuSource> createMainMenuSource ();

/** Installs the maker of the player's main menu; the plug-in installs its menu model once, at
    start-up, before any view is built. */
void setMainMenuSourceFactory (std::unique_ptr<MainMenuSource> (*factory) ());
