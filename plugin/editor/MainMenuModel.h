#pragma once

#include "ui/player/MainMenuSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoPlayerInstance;
namespace tvnControllableToolbox
{
class ControllableComponentConnector;
}

/** The player's menus by name, built from the commands of MainApplicationCommandTarget:
    "Sonivo" (the product menu), "Help" and the window-size menu "UISize", whose plain items
    carry their own actions (so an asynchronous pop-up without a result callback still
    applies them), and "Edit": the loops view's loop menu (the loop command submenus and the
    key colours, whose choice menuItemSelected hands to the loops view). Command items show
    the commands' current short names, so a menu built after the tooltip toggle shows the
    new text.

    It is the main menu source of the top bar and the menu area (create, installed by the
    plug-in's entry point).

    Lifecycle: built by the top bar without an instance; connect gives it the instance, whose
    command manager it then watches. Threads: message thread only. */
class MainMenuModel : public juce::MenuBarModel, public MainMenuSource
{
public:
    MainMenuModel () = default;

    /** A new model, for setMainMenuSourceFactory. */
    static std::unique_ptr<MainMenuSource> create ();

    juce::StringArray getMenuBarNames () override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** Stores the instance and watches its command manager; the connector is not used. */
    virtual void connect (tvnControllableToolbox::ControllableComponentConnector* connector,
                          SonivoPlayerInstance* instance);
    void setPlayerInstance (tvnControllableToolbox::ControllableComponentConnector& connector,
                            SonivoPlayerInstance* instance) override;

    SonivoPlayerInstance* playerInstance = nullptr;
};
