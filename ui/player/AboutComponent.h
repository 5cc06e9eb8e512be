#pragma once

#include "ui/foundation/lookandfeel/TabbedComponentLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The text of the about box: the title "SONIVO 3" and below it, centred, the version with
    its build id, the credits and the technologies, all sized from the component's height
    alone (the width only wraps).
    Lifecycle: owned by the about box's tabbed component. Threads: message thread only. */
class AboutBoxContent : public juce::Component
{
public:
    AboutBoxContent ();

    void paint (juce::Graphics& g) override;
    void resized () override;

    /** The lines below the title, in order (the first is empty). */
    static juce::StringArray createLines ();

    juce::AttributedString text;
};

/** The about box shown as an overlay of the main view: one "About" tab holding the text and
    a close button that triggers the "Hide Overlay" command (50001) through the instance's
    command manager.
    Lifecycle: owned by the overlay section that shows it; deletes its children with it.
    Threads: message thread only. */
class AboutComponent : public juce::Component
{
public:
    static constexpr int hideOverlayCommand = 50001;

    /** The tab look of the box: the product tabs without a filled front tab. */
    class TabbedComponentLookAndFeel : public ::TabbedComponentLookAndFeel
    {
    public:
        void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver,
                            bool isMouseDown) override;
    };

    explicit AboutComponent (juce::ApplicationCommandManager& commandManager);
    ~AboutComponent () override;

    void resized () override;

    juce::TabbedComponent* tabs = nullptr;
    juce::DrawableButton* closeButton = nullptr;
};

/** The id of the sources the program was built from: seven hex characters of the revision
    at configure time, or a fixed stand-in when built outside a checkout. */
juce::String getBuildId ();
