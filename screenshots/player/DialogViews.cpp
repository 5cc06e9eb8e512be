/*
 * Builds pictures of dialogs and settings controls without starting a player. The dialog functions
 * each pass a maker callback to one host, which installs the look and feel, runs the callback and
 * attaches the result to a layout overlay. The remaining pictures derive from a small base that
 * holds the same look and feel. In both cases the look and feel is acquired before any child
 * component is constructed and released after the last one is gone, which the order of members and
 * bases guarantees.
 */
#include "screenshots/player/DialogViews.h"

#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/lookandfeel/AudioDeviceSelectorComponentLookAndFeel.h"
#include "ui/foundation/lookandfeel/ScopedDefaultLookAndFeel.h"
#include "ui/foundation/lookandfeel/TabbedComponentLookAndFeel.h"
#include "ui/foundation/toolkit/ChoiceDialog.h"
#include "ui/foundation/toolkit/ComponentFactory.h"
#include "ui/foundation/toolkit/DialogWindow.h"
#include "ui/foundation/toolkit/LayoutRoot.h"
#include "ui/foundation/toolkit/TextEditDialog.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace sonivo::screenshots
{
namespace
{
using DefaultLookAndFeel = tarvon::ScopedDefaultLookAndFeel<SonivoLookAndFeel>;

/** A stand-in main view (panels and a few texts) with a dialog in its dimmed overlay layer,
    as the main view shows its dialogs. */
struct DialogHostView : public juce::Component
{
    /** The look and feel is installed before the dialog is made, as in the plug-in. */
    explicit DialogHostView (std::function<std::unique_ptr<juce::Component> ()> makeDialog)
        : holder (DefaultLookAndFeel::acquire ()), dialog (makeDialog ())
    {
        // The dialog stays owned by the unique_ptr member, hence the false when it is attached.
        // The factory page passes true instead for components it creates with a bare new.
        overlay.setHostComponent (this);
        overlay.getContent ()->attachComponent (dialog.get (), false);
        // Text-change notifications (which show a text field's clear button) are posted.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
    }
    ~DialogHostView () override
    {
        // Members are destroyed in reverse order, so the dialog goes before the overlay. Detaching
        // it here keeps the overlay from holding a pointer to a deleted component, and the host is
        // cleared while this component still exists.
        overlay.getContent ()->attachComponent (nullptr, false);
        overlay.setHostComponent (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        // All coordinates are fixed rather than derived from the size, apart from the width of the
        // top bar.
        g.fillAll (juce::Colour (0xff191919));
        g.setColour (juce::Colour (0xff292a2b));
        g.fillRect (0, 0, getWidth (), 40);
        g.setColour (juce::Colour (0xff222324));
        // The panels are 100 wide at a pitch of 110, so they start at 10, 120 and so on up to 560.
        // The last one ends at 660, which leaves 12 pixels in a view 672 wide.
        for (int i = 0; i < 6; ++i)
            g.fillRect (10 + 110 * i, 380, 100, 110);
        g.setColour (juce::Colour (0xffbfbbb0));
        g.setFont (getMonoFont (16.0f));
        g.drawText ("SONIVO PLAYER", 12, 10, 300, 20, juce::Justification::centredLeft);
        // The captions run from C1 to C6, each starting 4 pixels inside its panel's left edge.
        for (int i = 0; i < 6; ++i)
            g.drawText ("C" + juce::String (i + 1), 14 + 110 * i, 386, 80, 20,
                        juce::Justification::centredLeft);
    }

    // Must stay the first member: initialisation follows declaration order, so the dialog's
    // constructor already finds the default look and feel, and the holder is released last.
    DefaultLookAndFeel::Ptr holder;
    tarvon::Layout::LayoutRoot overlay;
    std::unique_ptr<juce::Component> dialog;
};

/** A panel for the window dialog's content area. */
struct SettingsContent : public juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff222324));
        g.setColour (juce::Colour (0xffb9b9a4));
        g.setFont (getMonoFontSecondary (16.0f));
        g.drawText ("Content area", getLocalBounds (), juce::Justification::centred);
    }
};

/** Owns the product look and feel's default installation while it lives. */
struct LookAndFeelView : public juce::Component
{
    // A base is constructed before the members of a derived class and destroyed after them, so
    // controls in the derived views exist only while the look and feel is installed.
    LookAndFeelView () : holder (DefaultLookAndFeel::acquire ()) {}
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff292a2b)); }
    DefaultLookAndFeel::Ptr holder;
};

// A settings page as the global settings page builds one.
const char* const factoryPageMarkup =
    "PAGE arrange = vertical padding = 20 childSpacerSize = 6 childSpacerPlacement = inBetween {\n"
    "HEADING height = 24,\n"
    "LINE1 height = 7,\n"
    "ROW1 arrange = horizontal height = 24 { LABEL relativeWidth = 0.4, VALUE },\n"
    "ROW2 arrange = horizontal height = 24 { LABEL relativeWidth = 0.4, VALUE },\n"
    "ROW3 arrange = horizontal height = 24 { LABEL relativeWidth = 0.4, VALUE },\n"
    "ROW4 arrange = horizontal height = 24 { LABEL relativeWidth = 0.4, VALUE },\n"
    "LINE2 height = 7,\n"
    "TOGGLE1 height = 24,\n"
    "TOGGLE2 height = 24,\n"
    "ROW5 arrange = horizontal height = 24 { LABEL relativeWidth = 0.4, ARROW width = 14, SPACE }\n"
    "}";

struct FactoryPage : public LookAndFeelView
{
    FactoryPage () : root (this)
    {
        // The markup has to be applied before anything else, because the paths used below name
        // sections that it creates. Renaming a section there means changing its path here too.
        auto* content = root.getContentRoot ();
        content->applyMarkup (factoryPageMarkup, {});
        ComponentFactory::createLabel (content, "*/HEADING", "Miscellaneous settings", true);
        ComponentFactory::createLabel (content, "*/ROW1/LABEL", "Output bus", false);
        ComponentFactory::createLabel (content, "*/ROW2/LABEL", "Pre-listen gain", false);
        ComponentFactory::createLabel (content, "*/ROW3/LABEL", "Userbank author", false);
        ComponentFactory::createLabel (content, "*/ROW4/LABEL", "Empty choices", false);
        ComponentFactory::createLabel (content, "*/ROW5/LABEL", "More options", false);
        // Each line section gets its own new component and takes ownership of it.
        for (const char* path : {"*/LINE1", "*/LINE2"})
            content->findSection (path)->attachComponent (new ComponentFactory::LineComponent (),
                                                          true);

        if (auto* box = ComponentFactory::createComboBox (content, "*/ROW1/VALUE"))
        {
            // Item i covers channels 2i+1 and 2i+2, so the first reads "Outputs 1-2" and the last,
            // with i = 7, "Outputs 15-16". The ids start at 1 because JUCE's combo box reserves 0
            // for no selection.
            for (int i = 0; i < 8; ++i)
                box->addItem (
                    "Outputs " + juce::String (2 * i + 1) + "-" + juce::String (2 * i + 2), i + 1);
            box->setSelectedId (1, juce::dontSendNotification);
        }
        // This box is given no items, so it shows how the control looks without choices.
        ComponentFactory::createComboBox (content, "*/ROW4/VALUE");
        if (auto* slider = ComponentFactory::createSlider (content, "*/ROW2/VALUE"))
            slider->setValue (6.5, juce::dontSendNotification);
        if (auto* editor = ComponentFactory::createTextEditor (content, "*/ROW3/VALUE"))
            editor->setText ("Studio A", false);
        ComponentFactory::createToggleButton (content, "*/TOGGLE1", "Show pads on startup");
        ComponentFactory::createToggleButton (content, "*/TOGGLE2", "Realtime master stretching");
        // The button is fetched back from its section, and the cast skips this step if the section
        // holds some other component. Only the first toggle is switched on, so the picture has one
        // of each state.
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (
                content->findSection ("*/TOGGLE1")->getComponent ()))
            toggle->setToggleState (true, juce::dontSendNotification);

        // The arrow keeps to a button that is never added to the page. That button is declared
        // before the layout root, so it outlives the arrow owned by the root's section.
        content->findSection ("*/ROW5/ARROW")
            ->attachComponent (
                new ComponentFactory::ArrowDownComponent (juce::Colour (0xffbfbbb0), &more), true);
    }
    // Runs while this component is still alive, before the root itself is destroyed as a member.
    ~FactoryPage () override { root.setHostComponent (nullptr); }

    juce::TextButton more{"more"}; // pressed by the arrow; not shown
    tarvon::Layout::LayoutRoot root;
};

struct DeviceSelector : public LookAndFeelView
{
    // The numbers are the minimum and maximum channel counts: no inputs, and one or two outputs.
    // The flags then show MIDI inputs, the MIDI output selector and channels as stereo pairs, and
    // leave the advanced options visible. The selector keeps a reference to the manager, which is
    // therefore declared before it.
    DeviceSelector () : selector (manager, 0, 0, 1, 2, true, true, true, false)
    {
        selector.setLookAndFeel (&selectorLookAndFeel);
        addAndMakeVisible (selector);
    }
    // Drops the reference to the look and feel member before either object is destroyed, as JUCE
    // asks of any component with its own look and feel.
    ~DeviceSelector () override { selector.setLookAndFeel (nullptr); }
    // Leaves 10 pixels free on each side, so a view 400 wide gives the selector 380.
    void resized () override { selector.setBounds (getLocalBounds ().reduced (10)); }

    AudioDeviceSelectorComponentLookAndFeel selectorLookAndFeel;
    juce::AudioDeviceManager manager;
    juce::AudioDeviceSelectorComponent selector;
};

struct Tabs : public LookAndFeelView
{
    Tabs ()
    {
        // The look and feel is set before the tabs are added, so the tab buttons are created under
        // it.
        tabs.setLookAndFeel (&tabLookAndFeel);
        tabs.setTabBarDepth (34);
        tabs.setOutline (0);
        tabs.addTab ("Setup", juce::Colour (0xff353838), new SettingsContent (), true);
        tabs.addTab ("Audio/Midi", juce::Colour (0xff353838), new SettingsContent (), true);
        // Tab indices start at 0, so this selects "Audio/Midi". It has to follow both addTab
        // calls, since the index must exist.
        tabs.setCurrentTabIndex (1);
        addAndMakeVisible (tabs);
    }
    ~Tabs () override { tabs.setLookAndFeel (nullptr); }
    void resized () override { tabs.setBounds (getLocalBounds ()); }

    TabbedComponentLookAndFeel tabLookAndFeel;
    juce::TabbedComponent tabs{juce::TabbedButtonBar::TabsAtTop};
};
} // namespace

std::unique_ptr<juce::Component> createOkDialogView ()
{
    // The lambda runs inside the host's constructor, after the look and feel is in place. Creating
    // the dialog here and passing it in would build it under whatever default was active before.
    return std::make_unique<DialogHostView> (
        []
        {
            return tarvon::ChoiceDialog::createOkDialog ("Export finished",
                                                         "The loop was saved as a WAV file.");
        });
}

std::unique_ptr<juce::Component> createTwoChoiceDialogView ()
{
    return std::make_unique<DialogHostView> (
        []
        {
            return tarvon::ChoiceDialog::createTwoChoiceDialog (
                "Remove soundbank",
                "Remove the soundbank from the library?\nIts files stay on disk.", "Yes", "No");
        });
}

std::unique_ptr<juce::Component> createTextDialogView ()
{
    return std::make_unique<DialogHostView> (
        []
        {
            auto dialog = std::make_unique<tarvon::TextEditDialog> ("Rename userbank", "");
            // The true asks for a change notification. It is posted rather than delivered at once,
            // and the host's short message loop lets it arrive before the picture is taken.
            dialog->textEditor.setText ("Night drums", true);
            return dialog;
        });
}

std::unique_ptr<juce::Component> createTextDialogWithMessageView ()
{
    return std::make_unique<DialogHostView> (
        []
        {
            auto dialog = std::make_unique<tarvon::TextEditDialog> ("Save userbank",
                                                                    "Name of the new userbank:");
            dialog->textEditor.setText ("Night drums", true);
            return dialog;
        });
}

std::unique_ptr<juce::Component> createDialogWindowView ()
{
    return std::make_unique<DialogHostView> (
        []
        {
            auto window = std::make_unique<tarvon::DialogWindow> ("Setup", false);
            // Ownership of the panel passes to the window, so it is deleted along with it.
            window->setContentComponent (new SettingsContent (), true);
            return window;
        });
}

std::unique_ptr<juce::Component> createFactoryPageView ()
{
    return std::make_unique<FactoryPage> ();
}

std::unique_ptr<juce::Component> createDeviceSelectorView ()
{
    return std::make_unique<DeviceSelector> ();
}

std::unique_ptr<juce::Component> createTabbedComponentView ()
{
    return std::make_unique<Tabs> ();
}
} // namespace sonivo::screenshots
