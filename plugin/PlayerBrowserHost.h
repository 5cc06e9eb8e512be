#pragma once

#include "plugin/SonivoPlayerInstance.h"
#include "ui/browser/BrowserServices.h"

/** The browser's way into one player instance: the engine's root controllable (the view flags
    live there), the instance's sample library, the screens of the main view, and the modal
    menu and dialog runners, which show the real menu and run the dialog over the instance's
    main view (or centred on its own when the instance has no main view).

    The main view does not own a browser screen yet, so the host keeps the two screens' shown
    flags itself (both shown at first); the engine has no prelisten chain yet, so there is no
    prelisten position to draw.

    Lifecycle: built over an instance that outlives it; outlives every browser view built on
    it. Threads: message thread only. */
class PlayerBrowserHost : public BrowserHost
{
public:
    explicit PlayerBrowserHost (SonivoPlayerInstance& instance);

    tvnControllableAPI::Controllable& getControllable () override;
    void addViewParameter (tvnControllableAPI::ParameterDef* parameter, bool transient) override;
    SonivoSampleLibrary* getLibrary () override;
    void updateScreenLayout (int screen, bool visible) override;
    bool isScreenShown (int screen) override;
    int runPopupMenu (const juce::PopupMenu& menu) override;
    int runModalDialog (tarvon::DialogBase& dialog) override;
    bool getPrelistenPosition (juce::int64& position, juce::int64& length) override;

    SonivoPlayerInstance& getInstance () noexcept { return instance; }

private:
    SonivoPlayerInstance& instance;
    juce::BigInteger shownScreens;
};
