#pragma once

#include "ui/player/MainMenuSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The left end of the top bar: the product logo as a button that opens the player's main
    menu ("Sonivo") on release. It is not the menu itself; the menu source supplies the items,
    which act on their own.

    Lifecycle: built with the top bar by the main view's constructor, bound once by the
    component connector (setPlayerInstance); the destructor deletes the menu source and then
    the logo button. Threads: message thread only. */
class MenuAreaComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Without a source it takes the player's main menu (createMainMenuSource). */
    explicit MenuAreaComponent (std::unique_ptr<MainMenuSource> source = {});
    ~MenuAreaComponent () override;

    /** Keeps the instance and hands both arguments on to the menu source. */
    virtual void
    setPlayerInstance (tvnControllableToolbox::ControllableComponentConnector& connector,
                       SonivoPlayerInstance* instance);

    /** Shows the "Sonivo" menu synchronously at the area (releases on the logo arrive here). */
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

    /** Runs a menu and returns the chosen id; by default the menu's own modal loop.
        Replaceable by tests, which must not wait on a modal loop. */
    std::function<int (juce::PopupMenu&, const juce::PopupMenu::Options&)> runMenu;

    static constexpr juce::uint32 backgroundColour = 0xff000000;
    static constexpr juce::uint32 logoBackgroundColour = 0xff292a2b;

    SonivoPlayerInstance* instance = nullptr;
    std::unique_ptr<juce::DrawableButton> logoButton;
    std::unique_ptr<MainMenuSource> menuModel;

private:
    JUCE_DECLARE_NON_COPYABLE (MenuAreaComponent)
};
