#pragma once

#include "controllable/toolbox/FileChooserTextEditor.h"
#include "ui/foundation/toolkit/LayoutRoot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The "Preferences" page of the setup dialog: the player's global settings in four sections
    (global, library browser, performance, render cache), one row per setting. The page holds
    no values: the setup dialog binds each widget, found by its section path, to its setting
    (getBindings), so that widgets show the settings and edits write them at once.

    Lifecycle: built complete by the constructor (600 × 400); the layout root owns every
    widget and goes with the page. Threads: message thread only. */
class MiscSetupComponent : public juce::Component, public juce::Button::Listener
{
public:
    /** One widget of the page and the setting it shows. */
    struct Binding
    {
        const char* setting;
        const char* path;
    };

    /** The render cache folder field: its "..." button opens a folder chooser through
        tarvon::PlatformServices; a confirmed choice is committed with Return. */
    class FolderChooser : public tvnControllableToolbox::FileChooserTextEditor
    {
    public:
        FolderChooser ();
        void buttonClicked (juce::Button* button) override;
    };

    MiscSetupComponent ();
    ~MiscSetupComponent () override;

    /** The page's bindings in the order the dialog makes them. */
    static const std::vector<Binding>& getBindings ();

    /** The widget attached at a section path of the page, or null. */
    juce::Component* findWidget (const juce::String& path);

    void buttonClicked (juce::Button*) override {}

    tarvon::Layout::LayoutRoot layoutRoot;
};
