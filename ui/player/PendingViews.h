#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SonivoEngine;
class SonivoPlayerInstance;
namespace tvnControllableToolbox
{
class ControllableComponentConnector;
}

/** Views of the main window whose own classes are built separately: each stands in under
    its real name and draws that name as a labelled placeholder, so the main component can
    lay them out and show them now.
    Lifecycle: owned by the main component. Threads: message thread only. */
class PendingViewPlaceholder : public juce::Component
{
public:
    explicit PendingViewPlaceholder (const juce::String& viewName);
    void paint (juce::Graphics& g) override;
};

/** The holder of the loop editor. The editor's library builds on this one, so the plug-in
    side hands the editor in (setEditor) together with the step that binds it to an instance;
    the component connector runs that step once, when it first meets the screen. Without an
    editor the screen draws its placeholder.
    Lifecycle: owned by the main component; owns the editor. Threads: message thread only. */
class WavelensScreen : public PendingViewPlaceholder
{
public:
    using BindStep = std::function<void (tvnControllableToolbox::ControllableComponentConnector&,
                                         SonivoPlayerInstance&)>;

    using ResetStep = std::function<void ()>;

    WavelensScreen () : PendingViewPlaceholder ("WavelensScreen") { setOpaque (true); }

    /** Shows the editor centred in the screen, replacing any earlier one. reset restores the
        editor's parameters of the edited and the selected loops to their defaults. */
    void setEditor (std::unique_ptr<juce::Component> editorToShow, BindStep bind, ResetStep reset = {});
    juce::Component* getEditor () const noexcept { return editor.get (); }
    /** Runs the editor's reset; without an editor nothing happens. */
    void resetEditorParameters ();

    void paint (juce::Graphics& g) override;
    /** The editor gets the centred square of side 0.935 × the smaller side, truncated. */
    void resized () override;
    /** A sideways drag of more than 10 pixels on the background round the editor turns the
        main view's browser screen on (again at every further drag event). */
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}

    /** The engine the loop editor works on; set by the component connector. */
    SonivoEngine* engine = nullptr;
    BindStep bindEditor;

private:
    ResetStep resetEditor;
    std::unique_ptr<juce::Component> editor;
};

#include "ui/player/MainMenuSource.h"

/** The player's main menu (stand-in): empty menus under every name, and it keeps the
    instance it is handed. */
class PendingMainMenu : public MainMenuSource
{
public:
    juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
    void setPlayerInstance (tvnControllableToolbox::ControllableComponentConnector&,
                            SonivoPlayerInstance* playerInstance) override
    {
        instance = playerInstance;
    }

    SonivoPlayerInstance* instance = nullptr;
};
