/*
 * Builds the player's menus on request, choosing by menu name and reading commands and settings
 * afresh each time. Choices return by three routes: command items through the command manager,
 * window-size items through their own actions, and the loop menu's remaining ids through
 * menuItemSelected to the loops view. Until connect supplies an instance, the menus come out
 * empty.
 */
#include "plugin/editor/MainMenuModel.h"

#include "engine/settings/SonivoSettings.h"
#include "plugin/SonivoPlayerInstance.h"
#include "plugin/editor/MainApplicationCommandTarget.h"
#include "plugin/export/LoopMenuItems.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/LoopsViewComponent.h"

namespace
{
/** The loops view of the instance's main view, or null. */
LoopsViewComponent* loopsViewOf (SonivoPlayerInstance* instance)
{
    // Checks from the outside in, so callers may pass an instance that is null or has no view yet.
    if (instance == nullptr || instance->gui == nullptr || instance->gui->mainComponent == nullptr)
        return nullptr;
    auto& area = instance->gui->mainComponent->keyAssignmentArea;
    return area != nullptr ? area->loopsView : nullptr;
}
} // namespace

// These names must match the comparisons in getMenuForIndex, which ignores the index. "UISize" is
// not listed, so it is reached only by asking for it by name.
juce::StringArray MainMenuModel::getMenuBarNames ()
{
    return {"Sonivo", "Edit", "Help"};
}

juce::PopupMenu MainMenuModel::getMenuForIndex (int, const juce::String& menuName)
{
    using Target = MainApplicationCommandTarget;
    juce::PopupMenu menu;
    if (playerInstance == nullptr)
        return menu;
    auto* commands = playerInstance->commandManager.get ();

    if (menuName == "Sonivo")
    {
        menu.addCommandItem (commands, Target::setup);
        menu.addCommandItem (commands, Target::preferences);
        menu.addSeparator ();
        for (auto id : {Target::getDemoSoundbanks, Target::buySoundbanksOnline, Target::aboutSonivo,
                        Target::showLicenseAgreement})
            menu.addCommandItem (commands, id);
    }
    else if (menuName == "Edit")
    {
        if (auto* loops = loopsViewOf (playerInstance))
        {
            // The loop commands belong to the loops view: it becomes the first target, as for
            // its own context menu, so that the items find it (and through it this menu's
            // other commands) whatever holds the focus.
            commands->setFirstCommandTarget (loops);
            // Built after the target is set, because JUCE looks up a command's target while adding
            // its item and greys the item out if there is none.
            menu = loops->buildLoopMenu ();
        }
        else
            addLoopMenuItems (menu, *commands);
    }
    else if (menuName == "Help")
    {
        for (auto id : {Target::showIntro, Target::toggleTooltips, Target::onlineManual,
                        Target::videoTutorials})
            menu.addCommandItem (commands, id);
    }
    else if (menuName == "UISize")
    {
        // If the setting or its list of choices is missing, the menu stays empty.
        auto* setting = SonivoSettings::getInstance ()->findParameter ("guiWidthOnStartup");
        auto* choices = setting != nullptr ? setting->getChoices () : nullptr;
        if (choices == nullptr)
            return menu;
        const int current = setting->getValue ()->getAsInt ();
        for (int i = 0; i < choices->size (); ++i)
        {
            auto entry = choices->getItem (i);
            juce::PopupMenu::Item item (entry->toString ());
            // Ids start at 1 because JUCE uses 0 for a menu dismissed without a choice: the choice
            // at index 0 gets id 1, the one at index 2 gets id 3.
            item.itemID = i + 1;
            item.isTicked = entry->getAsInt () == current;
            // The action may run long after this function has returned, so it holds a counted
            // reference that keeps the parameter alive.
            juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> parameter (setting);
            item.action = [parameter, entry] { parameter->getValue ()->assign (*entry); };
            menu.addItem (std::move (item));
        }
    }
    return menu;
}

// The id is passed on unfiltered, whichever menu it came from, as the index is ignored. Without a
// loops view the choice is dropped.
void MainMenuModel::menuItemSelected (int menuItemID, int)
{
    // Command items run their commands and the window-size items their own actions; the
    // "Edit" menu's key-colour items are the loops view's to apply.
    if (auto* loops = loopsViewOf (playerInstance))
        loops->updateLoopComponent (menuItemID);
}

// Null disconnects the model: it stops watching and its menus become empty. The previously watched
// manager must still exist during the call, because JUCE removes the model from its listeners.
void MainMenuModel::connect (tvnControllableToolbox::ControllableComponentConnector*,
                             SonivoPlayerInstance* instance)
{
    playerInstance = instance;
    setApplicationCommandManagerToWatch (instance != nullptr ? instance->commandManager.get ()
                                                             : nullptr);
}

void MainMenuModel::setPlayerInstance (tvnControllableToolbox::ControllableComponentConnector& connector,
                                       SonivoPlayerInstance* instance)
{
    connect (&connector, instance);
}

std::unique_ptr<MainMenuSource> MainMenuModel::create ()
{
    return std::make_unique<MainMenuModel> ();
}
