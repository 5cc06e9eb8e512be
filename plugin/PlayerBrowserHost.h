#pragma once

#include "plugin/SonivoPlayerInstance.h"
#include "ui/browser/BrowserServices.h"

class LoopsViewComponent;
class SonivoMainComponent;

/** The browser's way into one player instance: the engine's root controllable (the view flags
    live there), the instance's sample library, the screens of the instance's main view, the
    modal menu and dialog runners, which show the real menu and run the dialog over the whole
    main view, and the position of the engine's prelisten source.

    Without a main view (an instance whose GUI object holds none) the host keeps the two
    screens' shown flags itself, both shown at first, and runs dialogs centred on their own.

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
    /** In the main view's overlay layer; without a main view the section is deleted. */
    void showOverlay (tarvon::Layout::Section* section, int placement, bool dimWholeView) override;
    void clearOverlay () override;
    /** True when a loop's sample source names a sample ("fileName" not empty). */
    bool anyLoopHoldsSample () override;
    /** Queues a save of every pooled prepared sample on the engine's sample manager. */
    void saveSamplePoolToDiskCache () override;
    tvnControllableAPI::Controllable* getPrelistenControllable () override;
    void loadPrelistenSample (const juce::String& url) override;
    void applyPrelistenIntonixSettings (const juce::String& url) override;
    void requestPrelistenSync () override;
    tvnControllableAPI::Parameter* getMappingModeParameter () override;
    /** The "activeSnapMode" of the loop editor in the main view's Wavelens screen. */
    tvnControllableAPI::Parameter* getSnapModeParameter () override;
    juce::ChangeBroadcaster* getLoopsViewBroadcaster () override;
    int findFirstEmptyLoop () override;
    void loadSampleIntoLoop (int loopIndex, const juce::String& url, double formantFactor,
                             int semitones, const juce::String& stepName) override;

    SonivoPlayerInstance& getInstance () noexcept { return instance; }

private:
    SonivoMainComponent* getMainView () const;
    LoopsViewComponent* getLoopsView () const;

    SonivoPlayerInstance& instance;
    juce::BigInteger shownScreens;
};
