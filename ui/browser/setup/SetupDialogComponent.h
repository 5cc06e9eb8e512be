#pragma once

#include "ui/browser/setup/MiscSetupComponent.h"
#include "ui/browser/setup/SetupDialogHost.h"
#include "ui/browser/setup/SoundbanksConfigComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The player's setup dialog, shown as an overlay of the main view: a tab row with the
    disabled title tab "Setup", the pages "Soundbanks" and "Preferences" and, only when a
    device manager is given, "Audio"; a close button that triggers "Hide Overlay" (50001).

    The preferences page's widgets are bound to the settings through a connector kept under
    the property "connector" (the only counted reference); the host is kept under
    "sonivoPlayer".

    Lifecycle: showSetupDialog builds it and hands it to the main view's overlay, which owns
    it; clearing the overlay deletes it. The destructor releases the connector (ending every
    binding) before the pages go. Threads: message thread only. */
class SetupDialogComponent : public juce::Component
{
public:
    static constexpr int hideOverlayCommand = 50001;

    /** Page indices: 0 "Soundbanks", 1 "Audio", 2 "Preferences". */
    static const juce::StringArray& getPageNames ();

    /** Builds the dialog, opens it on the page and shows it over the host's main view with
        the placement flags 2; returns it (owned by the overlay). */
    static SetupDialogComponent*
    showSetupDialog (SetupDialogHost& host, juce::AudioDeviceManager* deviceManager, int pageIndex);

    /** The dialog built as showSetupDialog builds it, but not shown. */
    static std::unique_ptr<SetupDialogComponent>
    create (SetupDialogHost& host, juce::AudioDeviceManager* deviceManager, int pageIndex);

    ~SetupDialogComponent () override;

    void paint (juce::Graphics& g) override;
    void resized () override;

    std::unique_ptr<juce::TabbedComponent> tabs;
    SoundbanksConfigComponent* soundbankPage = nullptr;
    juce::AudioDeviceSelectorComponent* audioPage = nullptr;
    MiscSetupComponent* preferencesPage = nullptr;
    std::unique_ptr<juce::DrawableButton> closeButton;

private:
    SetupDialogComponent () = default;
};
