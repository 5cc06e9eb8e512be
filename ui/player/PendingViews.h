#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoEngine;

/** Views of the main window whose own classes are built separately: each stands in under
    its real name and draws that name as a labelled placeholder, so the main component can
    lay them out and show them now.
    Lifecycle: owned by the main component. Threads: message thread only. */
class PendingViewPlaceholder : public juce::Component
{
public:
    explicit PendingViewPlaceholder (const juce::String& viewName);
    void paint (juce::Graphics& g) override;
};

/** The library browser screen (placeholder). Named apart from the browser's own
    BrowserScreen, which programs linking both the main view and the browser also hold. */
class PendingBrowserScreen : public PendingViewPlaceholder
{
public:
    PendingBrowserScreen () : PendingViewPlaceholder ("BrowserScreen") {}
};

/** The holder of the loop editor (placeholder). */
class WavelensScreen : public PendingViewPlaceholder
{
public:
    WavelensScreen () : PendingViewPlaceholder ("WavelensScreen") { setOpaque (true); }

    /** The engine the loop editor works on; set by the component connector. */
    SonivoEngine* engine = nullptr;
};

#include "ui/player/MainMenuSource.h"

/** The player's main menu (stand-in): empty menus under every name, and it keeps the
    instance it is handed. */
class PendingMainMenu : public MainMenuSource
{
public:
    juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
    void setPlayerInstance (tvnControllableToolbox::ControllableComponentConnector&,
                            SonivoPlayerInstance* playerInstance) override
    {
        instance = playerInstance;
    }

    SonivoPlayerInstance* instance = nullptr;
};
