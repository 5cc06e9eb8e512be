#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoPlayerInstance;

/** The player's application commands: their ids, short names and what each one does to the
    player instance it serves. The editor derives from it and registers every command with the
    instance's command manager; menu items made from these commands reach this target through
    the focused component's parent chain.

    Choosers, the browser and message boxes go through tarvon::PlatformServices. The chooser
    commands finish when the chooser answers (at once in tests, later on the desktop); perform
    has returned true by then.

    Lifecycle: lives as long as the editor that derives from it; the instance outlives it.
    Threads: message thread only. */
class MainApplicationCommandTarget : public juce::ApplicationCommandTarget
{
public:
    enum CommandIds
    {
        loadUserbank = 20002,
        saveUserbank = 20003,
        manageSoundbanks = 20004,
        setup = 20005,
        audio = 20007,
        preferences = 20008,
        getDemoSoundbanks = 20009,
        buySoundbanksOnline = 20010,
        onlineManual = 20011,
        videoTutorials = 20012,
        aboutSonivo = 20013,
        showLicenseAgreement = 20014,
        showIntro = 20015,
        toggleTooltips = 20016,
        hideOverlay = 50001
    };

    explicit MainApplicationCommandTarget (SonivoPlayerInstance* instance);

    juce::ApplicationCommandTarget* getNextCommandTarget () override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    /** Opens the address in the default browser; when no browser starts, a message box
        shows the address for copying by hand. */
    static void openUrlInBrowser (const juce::String& address);

    /** The userbank file for a chosen name: the name itself when it ends in ".xml" in any
        case, otherwise the name with ".xml" appended (also after another extension). */
    static juce::File withUserbankExtension (const juce::File& chosen);

    /** The web addresses of the four browser commands, fixed at build time. */
    static juce::String getWebAddress (juce::CommandID commandID);

    SonivoPlayerInstance* playerInstance;

private:
    void chooseAndLoadUserbank ();
    void chooseAndSaveUserbank ();
    void showSoundbankManager ();
    /** Shows the setup dialog over the main view on the page (0 "Soundbanks", 1 "Audio",
        2 "Preferences"); the player has no device manager of its own, so "Audio" opens
        "Soundbanks". */
    void openSetupDialog (int pageIndex);
    void showAboutBox ();
    void showAgreementDialog ();
    void showIntroduction ();
    void toggleTooltipSetting ();
    void hideOverlays ();
};
