#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "ui/player/MainMenuSource.h"
#include "ui/player/MenuAreaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SonivoPlayerInstance;

/** The strip across the top of the player's window, laid out by hand in proportion to its
    width: from the left the menu area with the logo, the small browser in the middle, the
    master tempo (read-only field and "BPM" button), then the view-size, help, settings and
    view-mode buttons with thin spacers between them. The help, settings and view-size buttons
    open the menus "Help", "Sonivo" and "UISize" of its menu source asynchronously. The "BPM"
    text turns orange while the master and output tempos differ. The bar draws no pictures of
    its own beyond the icons of its buttons.

    Lifecycle: built by the main view's constructor without an engine; connect binds it once to
    the engine's "master.masterBpm", "master.outputBpm", "master.renderTrigger" and
    "BrowserOnlyMode" (the connector records and undoes the bindings). The small browser slot
    holds whatever component is put in it. The destructor deletes the children in reverse.
    Threads: message thread only; tempo changes arrive through message-thread listener lists. */
class TopBarComponent : public juce::Component, public tvnControllableAPI::ParameterChangeListener
{
public:
    /** A plain filled separator. */
    class SpacerComponent : public juce::Component
    {
    public:
        explicit SpacerComponent (juce::Colour c) : colour (c) {}
        void paint (juce::Graphics& g) override;
        juce::Colour colour;
    };

    /** Without a source the bar takes the player's main menu (createMainMenuSource). */
    explicit TopBarComponent (std::unique_ptr<MainMenuSource> source = {});
    ~TopBarComponent () override;

    /** Looks the tempo parameters up in the instance's engine, binds the tempo field, the
        "BPM" button and the view-mode button, listens to both tempos (recorded with the
        connector), makes the tempo field read-only and hands the instance to the menu
        source. */
    void connect (tvnControllableToolbox::ControllableComponentConnector& connector,
                  SonivoPlayerInstance& instance);

    /** Puts a component into the middle slot (named "smallBrowser"), replacing the previous. */
    void setSmallBrowser (std::unique_ptr<juce::Component> component);

    /** True for the children that connect binds itself (the generic walk must skip them). */
    bool bindsOwnWidget (const juce::Component* child) const;

    void paint (juce::Graphics& g) override;
    void resized () override;
    /** A tempo changed: the "BPM" button is on while the tempos differ; lays out again. */
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

    static constexpr juce::uint32 barColour = 0xFF292A2B;
    static constexpr juce::uint32 spacerColour = 0xFF191919;
    static constexpr juce::uint32 iconColour = 0xFFB9B9A4;
    static constexpr juce::uint32 tempoTextColour = 0xFFC0BBB1;
    static constexpr juce::uint32 tempoDifferColour = 0xFFFF5C00;

    using ParameterPtr = juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>;
    ParameterPtr outputBpm;
    ParameterPtr masterBpm;
    std::unique_ptr<juce::Component> smallBrowser;
    std::unique_ptr<juce::TextEditor> tempoEditor;
    std::unique_ptr<juce::TextButton> helpButton;
    std::unique_ptr<juce::TextButton> tempoButton;
    std::unique_ptr<juce::DrawableButton> settingsButton;
    std::unique_ptr<juce::DrawableButton> viewModeButton;
    std::unique_ptr<juce::DrawableButton> viewSizeButton;
    std::unique_ptr<MenuAreaComponent> menuArea;
    juce::OwnedArray<SpacerComponent> spacers;
    std::unique_ptr<MainMenuSource> menuModel;

private:
    void showMenuFor (juce::Button& button, const juce::String& menuName);
    SpacerComponent& addSpacer ();

    JUCE_DECLARE_NON_COPYABLE (TopBarComponent)
};
