/*
 * Shows the logo button over the whole area and opens the player's menu when the mouse is released
 * on it. The constructor settles the menu source and makes the view a listener of the button, so a
 * release on the logo runs mouseUp, which asks the source for the menu each time and hands it to
 * runMenu.
 */
#include "ui/player/MenuAreaComponent.h"

#include "ui/foundation/drawing/ButtonImages.h"
#include "ui/foundation/drawing/Icons.h"

MenuAreaComponent::MenuAreaComponent (std::unique_ptr<MainMenuSource> source)
    : logoButton (
          std::make_unique<juce::DrawableButton> ("logo", juce::DrawableButton::ImageFitted)),
      menuModel (source != nullptr ? std::move (source) : createMainMenuSource ())
{
    // The logo is the signal mark, white on the bar's grey.
    juce::Path logo;
    createSignalIconPath (logo);
    setPathButtonImages (*logoButton, logo, logo, true, juce::Colours::white, juce::Colours::white,
                         juce::Colour (logoBackgroundColour));
    addAndMakeVisible (*logoButton);
    // Only the button itself, not its drawables: releases on the logo reach mouseUp.
    logoButton->addMouseListener (this, false);

    // The returned id is ignored by mouseUp. A replacement must be callable, as an empty
    // std::function would throw on release.
    runMenu = [] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
    { return menu.showMenu (options); };
}

MenuAreaComponent::~MenuAreaComponent ()
{
    // The listener comes off while the button still exists.
    logoButton->removeMouseListener (this);
    menuModel.reset ();
    logoButton.reset ();
}

void MenuAreaComponent::setPlayerInstance (
    tvnControllableToolbox::ControllableComponentConnector& connector,
    SonivoPlayerInstance* playerInstance)
{
    instance = playerInstance;
    menuModel->setPlayerInstance (connector, playerInstance);
}

void MenuAreaComponent::mouseUp (const juce::MouseEvent&)
{
    auto menu = menuModel->getMenuForIndex (0, "Sonivo");
    runMenu (menu, juce::PopupMenu::Options ().withTargetScreenArea (getScreenBounds ()));
}

void MenuAreaComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void MenuAreaComponent::resized ()
{
    logoButton->setBounds (0, 0, getWidth (), getHeight ());
}
