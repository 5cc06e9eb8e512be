#pragma once

#include "downloader/core/LoginController.h"
#include "downloader/views/ColouredBox.h"
#include "downloader/views/CustomLabel.h"
#include "downloader/views/PopupWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class App;

/** The bar across the top of the window: logo, a thin line and "Kestrova Downloader" always;
    while a user is signed in also the account's e-mail address, the help menu ("?"), the
    options menu (gear) and "Logout", with 3-px separators between them (the eight account
    controls). It follows the login state through the login controller's loginSucceeded and
    loggedOut only.

    The menus are popups built afresh at every click and handed to the main component, which
    owns them from then on: help ("Video Tutorials", "FAQ", shop pages in the browser) and
    options ("Show License Agreement" read-only, "About Kestrova Downloader").
    Logout asks no confirmation: the login controller clears the download queue, then the
    facade logs out.

    Lifecycle: a member of the main component; registers with the login controller in its
    constructor and leaves it in its destructor. Threads: message thread only. */
class Header : public juce::Component, public LoginController::Listener
{
public:
    explicit Header (App& application);
    ~Header () override;

    void paint (juce::Graphics& g) override;
    void resized () override;

    void loginSucceeded () override;
    void loggedOut () override;

    void showHelpMenu ();
    void showOptionsMenu ();

    CustomLabel title, accountLabel;
    juce::TextButton logoutButton{"Logout"};
    std::unique_ptr<juce::Drawable> logo;
    juce::TextButton helpButton{"?"};
    juce::DrawableButton optionsButton{"Options Button",
                                       juce::DrawableButton::ImageOnButtonBackground};
    std::array<ColouredBox, 4> separators{
        ColouredBox (juce::Colour (0xff191919)), ColouredBox (juce::Colour (0xff191919)),
        ColouredBox (juce::Colour (0xff191919)), ColouredBox (juce::Colour (0xff191919))};
    /** The account label, logout, help and options buttons and the four separators. */
    std::vector<juce::Component*> accountControls;

    /** The logo's and the gear's artwork, compiled in. */
    static const char* const logoSvg;
    static const char* const gearPathData;

private:
    void setAccountControlsVisible (bool visible);

    App& application;
};
