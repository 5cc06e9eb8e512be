#pragma once

#include "plugin/editor/PlayerSoundbankPageServices.h"
#include "ui/browser/setup/SetupDialogHost.h"

class SonivoPlayerInstance;

/** The setup dialog's way into one player instance: its main view (where the dialog is shown
    as an overlay), its command manager, its sample library, the process-wide settings and the
    player's soundbank page services.

    Lifecycle: reference counted; the command that opens the dialog makes one and the dialog
    keeps it while it lives. It holds the instance by plain pointer: the instance outlives
    its main view and so every dialog shown in it (a counted reference here would tie the
    instance to its own view). Threads: message thread only. */
class PlayerSetupDialogHost : public SetupDialogHost
{
public:
    /** The instance must hold a GUI object with a main view. */
    explicit PlayerSetupDialogHost (SonivoPlayerInstance& instance);

    SonivoMainComponent& getMainComponent () override;
    juce::ApplicationCommandManager& getCommandManager () override;
    SonivoSampleLibrary& getSampleLibrary () override;
    SonivoSettings& getSettings () override;
    SoundbankPageServices& getSoundbankPageServices () override { return pageServices; }

private:
    SonivoPlayerInstance& instance;
    PlayerSoundbankPageServices pageServices;
};
