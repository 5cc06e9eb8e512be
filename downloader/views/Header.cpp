/*
 * Lays out and paints the top bar and opens its two menus. Login events from the login controller
 * fill the account label and show or hide the account controls as a group, followed by a new
 * layout because the label's text sets its width. A menu click builds a popup and hands it to the
 * enclosing main component; the chosen entry runs later from a posted message, so its action must
 * cope with a window that has gone in the meantime.
 */
#include "downloader/views/Header.h"

#include "downloader/core/App.h"
#include "downloader/views/AboutOverlay.h"
#include "downloader/views/LicenseAgreementOverlay.h"
#include "downloader/views/MainWindow.h"
#include "downloader/views/ShopPages.h"

#include <algorithm>

// A white signal: a dot between two pairs of concentric arcs, on a transparent 8000 square.
const char* const Header::logoSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8000 8000" width="8000" height="8000">)"
    R"(<circle cx="4000" cy="4000" r="650" fill="#ffffff"/>)"
    R"(<g fill="none" stroke="#ffffff" stroke-width="420" stroke-linecap="round">)"
    R"(<path d="M5028 2774 A1600 1600 0 0 1 5028 5226"/>)"
    R"(<path d="M2972 2774 A1600 1600 0 0 0 2972 5226"/>)"
    R"(<path d="M5800 1855 A2800 2800 0 0 1 5800 6145"/>)"
    R"(<path d="M2200 1855 A2800 2800 0 0 0 2200 6145"/>)"
    R"(</g></svg>)";

// A cog of eight teeth and its round hole (filled even-odd).
const char* const Header::gearPathData =
    "M22.90 10.54 L22.90 13.46 L20.17 13.96 L19.16 16.39 L20.74 18.67 L18.67 20.74 L16.39 19.16 "
    "L13.96 20.17 L13.46 22.90 L10.54 22.90 L10.04 20.17 L7.61 19.16 L5.33 20.74 L3.26 18.67 "
    "L4.84 16.39 L3.83 13.96 L1.10 13.46 L1.10 10.54 L3.83 10.04 L4.84 7.61 L3.26 5.33 L5.33 3.26 "
    "L7.61 4.84 L10.04 3.83 L10.54 1.10 L13.46 1.10 L13.96 3.83 L16.39 4.84 L18.67 3.26 "
    "L20.74 5.33 L19.16 7.61 L20.17 10.04 Z "
    "M15.60 12.00 A3.6 3.6 0 1 0 8.40 12.00 A3.6 3.6 0 1 0 15.60 12.00 Z";

namespace
{
std::unique_ptr<juce::Drawable> makeGear ()
{
    auto path = juce::Drawable::parseSVGPath (Header::gearPathData);
    // The hole is a second outline in the same path. Even-odd filling leaves it open whichever way
    // it is drawn; with non-zero winding that would depend on its direction.
    path.setUsingNonZeroWinding (false);
    auto gear = std::make_unique<juce::DrawablePath> ();
    gear->setPath (path);
    gear->setFill (juce::Colour (0xff90977d));
    return gear;
}

/** A popup of text buttons, each running its action, shown by the main component that holds
    the anchor; the popup belongs to it once shown, so the actions run from a posted message. */
void showMenu (juce::Component& anchor, int width,
               std::vector<std::pair<juce::String, std::function<void ()>>> entries)
{
    // The header must already sit inside the main component; before that, a click opens nothing.
    auto* main = anchor.findParentComponentOfClass<MainWindow::MainComponent> ();
    if (main == nullptr)
        return;
    auto popup = std::make_unique<PopupWindow> ();
    const int count = (int)entries.size ();
    for (auto& [text, action] : entries)
    {
        auto item = std::make_unique<juce::TextButton> (text);
        item->onClick = [action] { juce::MessageManager::callAsync (action); };
        popup->addItem (std::move (item));
    }
    // The height follows from the number of entries, so adding one needs no other change here.
    main->showPopup (std::move (popup), width, PopupWindow::heightForEntries (count), anchor);
}
} // namespace

Header::Header (App& app) : application (app)
{
    title.setText ("Kestrova Downloader", juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    accountLabel.setJustificationType (juce::Justification::verticallyCentred);
    logoutButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff5c00));
    // If the artwork cannot be parsed the logo stays null and paint leaves it out.
    if (auto xml = juce::parseXML (logoSvg))
        logo = juce::Drawable::createFromSVG (*xml);
    const auto gear = makeGear ();
    // The button makes its own copies of the drawable, so the local gear may be destroyed when the
    // constructor ends.
    optionsButton.setImages (gear.get ());

    addAndMakeVisible (title);
    accountControls = {&accountLabel,  &logoutButton,  &helpButton,    &optionsButton,
                       &separators[0], &separators[1], &separators[2], &separators[3]};
    // Added hidden: the bar starts in the signed-out state until loginSucceeded shows them.
    for (auto* control : accountControls)
        addChildComponent (control);

    logoutButton.onClick = [this] { application.loginController->logout (); };
    helpButton.onClick = [this] { showHelpMenu (); };
    optionsButton.onClick = [this] { showOptionsMenu (); };

    // Registered last, so that a login event finds every control in place. The login controller is
    // used without a null check, so it must exist before the header and outlive it.
    application.loginController->addListener (this);
}

Header::~Header ()
{
    application.loginController->removeListener (this);
}

void Header::showHelpMenu ()
{
    // Takes a page and returns the action that opens it. The safe pointer turns null if the header
    // is destroyed between the click and the posted message, and the action then does nothing.
    const auto open = [safe = juce::Component::SafePointer<Header> (this)] (juce::URL page)
    {
        return [safe, page]
        {
            // The services are looked up when the action runs, so a set replaced after the menu
            // was built is the one used.
            if (auto* window =
                    safe != nullptr ? safe->findParentComponentOfClass<MainWindow> () : nullptr)
                openWebPage (window->services, page);
        };
    };
    showMenu (helpButton, 150,
              {{"Video Tutorials", open (ShopPages::videoTutorials ())},
               {"FAQ", open (ShopPages::faq ())}});
}

void Header::showOptionsMenu ()
{
    using Main = MainWindow::MainComponent;
    // The actions hold the main component and the App, not the header, and check that the main
    // component still exists before showing an overlay. The App itself is held by plain reference
    // and must outlive any posted action.
    const juce::Component::SafePointer<Main> main (findParentComponentOfClass<Main> ());
    auto& app = application;
    showMenu (optionsButton, 210,
              {{"Show License Agreement",
                [main, &app]
                {
                    // Without a result callback the agreement is only shown; nothing is stored.
                    if (main != nullptr)
                        main->setOverlay (std::make_unique<LicenseAgreementOverlay> (app, nullptr));
                }},
               {"About Kestrova Downloader", [main]
                {
                    if (main != nullptr)
                        main->setOverlay (std::make_unique<AboutOverlay> ());
                }}});
}

void Header::loginSucceeded ()
{
    // The text must be set before the controls are shown, because the layout that follows measures
    // it.
    accountLabel.setText (application.currentUser, juce::dontSendNotification);
    setAccountControlsVisible (true);
}

void Header::loggedOut ()
{
    // The account text stays in the hidden label until the next login replaces it.
    setAccountControlsVisible (false);
}

void Header::setAccountControlsVisible (bool visible)
{
    for (auto* control : accountControls)
        control->setVisible (visible);
    // Changing visibility does not resize the header, so the layout is run by hand to fit the new
    // account text.
    resized ();
}

void Header::paint (juce::Graphics& g)
{
    const int h = getHeight ();
    g.fillAll (juce::Colour (0xff292a2b));
    if (logo != nullptr)
    {
        // The logo gets a square with 2 px free above and below: a bar 40 px high gives 36 by 36.
        const auto square = juce::Rectangle<float> (2.0f, 2.0f, (float)std::max (0, h - 4),
                                                    (float)std::max (0, h - 4));
        // Fitting into the square scales by the drawing's own size, which is impossible for empty
        // bounds; such a drawing is painted unscaled.
        const auto drawn = logo->getDrawableBounds ();
        if (drawn.getWidth () > 0.0f && drawn.getHeight () > 0.0f)
            logo->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
        else
            logo->draw (g, 1.0f);
    }
    g.setColour (juce::Colour (0xff191919));
    // The dividing line stands at x = height, directly right of the logo's square and its margin.
    g.fillRect (juce::Rectangle<float> ((float)h, 2.0f, 1.5f, (float)std::max (0, h - 4)));
}

void Header::resized ()
{
    const float w = (float)getWidth ();
    const auto accountWidth =
        accountLabel.getFont ().getStringWidthFloat (accountLabel.getText ()) + 5.0f;
    // Measured with the font the look-and-feel gives for a button as high as the bar, since the
    // layout stretches the button to that height.
    const auto logoutWidth = getLookAndFeel ()
                                 .getTextButtonFont (logoutButton, getHeight ())
                                 .getStringWidthFloat (logoutButton.getButtonText ()) +
                             15.0f;
    // The measured widths carry their padding (+5, +15, +5); the right part needs at least
    // the account text and "Logout" with theirs.
    const auto titleWidth = title.getFont ().getStringWidthFloat (title.getText ()) + 5.0f;

    // Items made here may shrink but never grow, so spare width is left to the stretching spacer
    // in the right part.
    const auto item = [] (juce::Component& c)
    { return juce::FlexItem (c).withFlex (0.0f, 1.0f, 0.0f); };

    juce::FlexBox right;
    right.flexDirection = juce::FlexBox::Direction::row;
    // Takes all the spare width and so pushes the controls after it to the right edge.
    right.items.add (juce::FlexItem ().withFlex (1.0f, 1.0f, 0.0f));
    right.items.add (item (separators[0]).withWidth (3.0f));
    right.items.add (item (accountLabel).withMinWidth (accountWidth));
    right.items.add (item (separators[1]).withWidth (3.0f));
    right.items.add (item (helpButton).withWidth (30.0f));
    right.items.add (item (separators[2]).withWidth (3.0f));
    // The margin applies on all four sides: the gear takes 20 + 8 + 8 = 36 px of the row and is 16
    // px lower than the bar.
    right.items.add (item (optionsButton).withWidth (20.0f).withMargin (8.0f));
    right.items.add (item (separators[3]).withWidth (3.0f));
    right.items.add (item (logoutButton).withMinWidth (logoutWidth));

    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::row;
    // Three equal thirds keep the title in the middle of the window. At 600 px each is 200, but an
    // account text of 180 and a logout width of 60 raise the right part's minimum to 240, and the
    // others have to give way.
    outer.items.add (juce::FlexItem ().withFlex (0.0f, 1.0f, 0.0f).withWidth (w / 3.0f));
    outer.items.add (item (title).withWidth (w / 3.0f).withMinWidth (titleWidth));
    outer.items.add (juce::FlexItem (right)
                         .withFlex (0.0f, 1.0f, 0.0f)
                         .withWidth (w / 3.0f)
                         .withMinWidth (accountWidth + logoutWidth));
    outer.performLayout (getLocalBounds ().toFloat ());
}
