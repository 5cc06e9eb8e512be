/*
 * Assembles the dialog in one pass: the tabs and their pages first, then the close button, the
 * library and services of the soundbank page, the opening tab and last the bindings of the
 * preferences widgets. The tabbed component owns the pages, and the page members are plain
 * pointers into it. References kept in the component's properties hold the connector and the host,
 * and teardown runs in the opposite direction, bindings first.
 */
#include "ui/browser/setup/SetupDialogComponent.h"

#include "controllable/toolbox/ControllableComponentConnector.h"
#include "ui/foundation/drawing/ButtonImages.h"
#include "ui/foundation/lookandfeel/AudioDeviceSelectorComponentLookAndFeel.h"
#include "ui/foundation/lookandfeel/TabbedComponentLookAndFeel.h"
#include "ui/foundation/toolkit/ComponentFactory.h"
#include "ui/player/SonivoMainComponent.h"

namespace
{
const juce::Colour dialogBackground (0xff292a2b);
const juce::Colour tabColour (0xff353838);
} // namespace

const juce::StringArray& SetupDialogComponent::getPageNames ()
{
    // The order here gives the meaning of a page index and differs from the order of the tabs, so
    // create() translates by name.
    static const juce::StringArray names{"Soundbanks", "Audio", "Preferences"};
    return names;
}

std::unique_ptr<SetupDialogComponent>
SetupDialogComponent::create (SetupDialogHost& host, juce::AudioDeviceManager* deviceManager,
                              int pageIndex)
{
    std::unique_ptr<SetupDialogComponent> dialog (new SetupDialogComponent ());

    dialog->tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    auto& tabs = *dialog->tabs;
    dialog->addAndMakeVisible (tabs);
    ComponentFactory::setPrivateLookAndFeel (tabs, new TabbedComponentLookAndFeel ());
    tabs.setTabBarDepth (30);
    tabs.setOutline (0);

    // The tabs added with true delete their pages, so these pointers stay valid only until the
    // tabs are reset.
    dialog->soundbankPage = new SoundbanksConfigComponent ();
    dialog->preferencesPage = new MiscSetupComponent ();
    tabs.addTab ("Setup", tabColour, nullptr, false);
    tabs.addTab ("Soundbanks", tabColour, dialog->soundbankPage, true);
    tabs.addTab ("Preferences", tabColour, dialog->preferencesPage, true);
    if (deviceManager != nullptr)
    {
        // No inputs, exactly two outputs, MIDI inputs shown but no MIDI output, channels listed as
        // stereo pairs, and the advanced options left visible.
        dialog->audioPage = new juce::AudioDeviceSelectorComponent (*deviceManager, 0, 0, 2, 2,
                                                                    true, false, true, false);
        ComponentFactory::setPrivateLookAndFeel (*dialog->audioPage,
                                                 new AudioDeviceSelectorComponentLookAndFeel ());
        tabs.addTab ("Audio", tabColour, dialog->audioPage, true);
    }

    // The first tab is the dialog's title and cannot be chosen.
    if (auto* title = tabs.getTabbedButtonBar ().getTabButton (0))
        title->setEnabled (false);
    tabs.setCurrentTabIndex (1);
    tabs.setColour (juce::TabbedComponent::backgroundColourId, dialogBackground);
    tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);

    dialog->closeButton.reset (createCloseButton ());
    dialog->addAndMakeVisible (*dialog->closeButton);
    dialog->closeButton->setCommandToTrigger (&host.getCommandManager (), hideOverlayCommand,
                                              false);

    dialog->soundbankPage->setLibrary (&host.getSampleLibrary ());
    dialog->soundbankPage->setServices (&host.getSoundbankPageServices ());

    // The name links page index and tab index: page 1 is "Audio" at tab 3, page 2 is "Preferences"
    // at tab 2. The index must be 0 to 2, and without a device manager "Audio" falls back to
    // "Soundbanks", as that tab was not added.
    auto pageName = getPageNames ()[pageIndex];
    if (pageName == "Audio" && deviceManager == nullptr)
        pageName = "Soundbanks";
    tabs.setCurrentTabIndex (tabs.getTabNames ().indexOf (pageName));

    tvnControllableToolbox::ControllableComponentConnector::Ptr connector (
        new tvnControllableToolbox::ControllableComponentConnector ());
    auto& settings = host.getSettings ();
    for (const auto& binding : MiscSetupComponent::getBindings ())
        connector->connectComponent (settings.findParameter (binding.setting),
                                     dialog->preferencesPage->findWidget (binding.path), -1);

    // The local pointer ends with this function, so this property is what keeps the connector and
    // its bindings alive.
    dialog->getProperties ().set ("connector", juce::var (connector.get ()));
    // This takes a counted reference, so the host must already be held by a counted pointer
    // elsewhere, or releasing the property would delete it.
    dialog->getProperties ().set ("sonivoPlayer", juce::var (&host));
    return dialog;
}

SetupDialogComponent*
SetupDialogComponent::showSetupDialog (SetupDialogHost& host,
                                       juce::AudioDeviceManager* deviceManager, int pageIndex)
{
    auto* dialog = create (host, deviceManager, pageIndex).release ();
    // The section owns the dialog; the overlay owns the section.
    host.getMainComponent ().showOverlay (new tarvon::Layout::Section ({}, dialog),
                                          SonivoMainComponent::withoutBrowserSide, true);
    return dialog;
}

SetupDialogComponent::~SetupDialogComponent ()
{
    // The bindings go before the widgets they point at.
    getProperties ().set ("connector", juce::var ());
    // The host's reference is released later, with the base class, so the command manager and
    // library still exist while the pages and the button go.
    tabs.reset ();
    closeButton.reset ();
}

void SetupDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (dialogBackground);
}

void SetupDialogComponent::resized ()
{
    // A resize can arrive before create() has made both children.
    if (tabs == nullptr || closeButton == nullptr)
        return;
    tabs->setBounds (3, 3, getWidth () - 6, getHeight () - 6);
    const auto t = tabs->getBounds ();
    // The button sits centred in a square of at most 30 at the top right, over the tab bar. For a
    // dialog of 600 × 400 the tabs end at x 597, so the button starts at 597 - 30 + 6 = 573, y 8,
    // and measures 18 × 18.
    const int s = juce::jmin (t.getWidth (), 30);
    const int u = juce::jmin (t.getHeight (), 30);
    closeButton->setBounds (t.getX () + t.getWidth () - s + (int)(0.2f * (float)s),
                            t.getY () + (int)(0.2f * (float)u) - 1, (int)(0.6f * (float)s),
                            (int)(0.6f * (float)u));
}
