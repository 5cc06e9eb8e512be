/*
 * Answers the setup dialog by looking up the instance's members at each call, so the view, command
 * manager and library must stay in place while the dialog uses them.
 */
#include "plugin/editor/PlayerSetupDialogHost.h"

#include "plugin/SonivoPlayerInstance.h"
#include "ui/player/SonivoMainComponent.h"

PlayerSetupDialogHost::PlayerSetupDialogHost (SonivoPlayerInstance& playerInstance)
    : instance (playerInstance)
{
    // Checked in debug builds only; openSetupDialog tests the same condition before it makes a
    // host.
    jassert (instance.gui != nullptr && instance.gui->mainComponent != nullptr);
}

SonivoMainComponent& PlayerSetupDialogHost::getMainComponent ()
{
    return *instance.gui->mainComponent;
}

juce::ApplicationCommandManager& PlayerSetupDialogHost::getCommandManager ()
{
    return *instance.commandManager;
}

SonivoSampleLibrary& PlayerSetupDialogHost::getSampleLibrary ()
{
    return *instance.sampleLibrary;
}

SonivoSettings& PlayerSetupDialogHost::getSettings ()
{
    return *SonivoSettings::getInstance ();
}
