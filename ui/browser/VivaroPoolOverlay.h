#pragma once

#include "library/database/SonivoSampleLibrary.h"
#include "ui/foundation/layout/Section.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VivaroPoolUIComponentManager;

/** A box of the overlay: filled with 0xff090909 and outlined in the light colour. */
class BackgroundBox : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

/** A light line, 2 pixels thick, through the middle of the component, across or down. */
class LineComponent : public juce::Component
{
public:
    explicit LineComponent (bool isVertical = false) : vertical (isVertical) {}
    void paint (juce::Graphics& g) override;

    bool vertical;
};

/** A disabled, ticked toggle button shown as the picture of a tick box. */
class ToggleButtonIcon : public juce::ToggleButton
{
public:
    ~ToggleButtonIcon () override;
};

/** The overlay's "?" button: its toggle state shows or hides the help rows of the overlay's
    root section; closing the help once is remembered in the player's settings. */
class VivaroOverlayHelpButton : public juce::TextButton
{
public:
    explicit VivaroOverlayHelpButton (tarvon::Layout::Section* overlayRoot);

    void clicked () override;

    tarvon::Layout::Section* root; // not owned: the section the button is attached below
};

/** Shows the number of samples of the working pool in the count label and keeps it current
    on every change message of the library (soundbanks ticked into or out of the pool,
    pools loaded).

    Lifecycle: owned by the label, through a helper that deletes it later on the message
    thread when the label goes; the destructor stops listening. Threads: message thread. */
class VivaroPoolItemPresenter : public juce::ChangeListener
{
public:
    VivaroPoolItemPresenter (juce::Component::SafePointer<juce::Label> countLabel, SonivoSampleLibrary* libraryToUse);
    ~VivaroPoolItemPresenter () override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    juce::Component::SafePointer<juce::Label> label;
    SonivoSampleLibrary* library;
};

/** The overlay of the Vivaro selection mode: help rows around a box with the active pool's
    combo box, the working pool's sample count and the help button. */
namespace VivaroPoolOverlay
{
/** The Vivaro sign (a die showing five) drawn by the Vivaro button and the overlay. */
juce::Path createIconPath ();

/** Builds the overlay section "Overlay" with its components. The pool manager takes the combo
    box and fills it; the count label listens to the library. The caller shows the section. */
std::unique_ptr<tarvon::Layout::Section> build (SonivoSampleLibrary* library, VivaroPoolUIComponentManager& manager);

/** The overlay's sections that the help button shows and hides. */
extern const char* const helpSections[4];
} // namespace VivaroPoolOverlay
