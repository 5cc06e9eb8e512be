#include "plugin/editor/MainMenuModel.h"

#include "engine/settings/SonivoSettings.h"
#include "plugin/SonivoPlayerInstance.h"
#include "plugin/editor/MainApplicationCommandTarget.h"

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
    else if (menuName == "Help")
    {
        for (auto id : {Target::showIntro, Target::toggleTooltips, Target::onlineManual,
                        Target::videoTutorials})
            menu.addCommandItem (commands, id);
    }
    else if (menuName == "UISize")
    {
        auto* setting = SonivoSettings::getInstance ()->findParameter ("guiWidthOnStartup");
        auto* choices = setting != nullptr ? setting->getChoices () : nullptr;
        if (choices == nullptr)
            return menu;
        const int current = setting->getValue ()->getAsInt ();
        for (int i = 0; i < choices->size (); ++i)
        {
            auto entry = choices->getItem (i);
            juce::PopupMenu::Item item (entry->toString ());
            item.itemID = i + 1;
            item.isTicked = entry->getAsInt () == current;
            juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> parameter (setting);
            item.action = [parameter, entry] { parameter->getValue ()->assign (*entry); };
            menu.addItem (std::move (item));
        }
    }
    return menu;
}

void MainMenuModel::menuItemSelected (int, int)
{
    // Command items run their commands and the window-size items their own actions; nothing
    // else in these menus needs the id.
}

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
