#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"
#include "ui/foundation/toolkit/LayoutRoot.h"
#include "ui/foundation/toolkit/MultiStateButton.h"
#include "ui/player/JobQueueProgressBar.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/OctaveSelector.h"
#include "ui/player/VivaroButtonStates.h"
#include "ui/player/PlayerViewServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SonivoEngine;
class SonivoSampleLibrary;

/** The lower block of the main view: a strip of controls (octave selector, play, pad/key
    switch, the Vivaro button, select all, follow-MIDI link, snap grid, output bus or master
    gain with clip indicator, undo and redo), the loops view and a footer (logo, progress bar,
    version and credit text), laid out by its layout text.

    Lifecycle: built by the main component with no engine objects; the children made with new
    belong to the sections they are attached to, the Vivaro button is a member.
    Threads: message thread only. */
class KeyAssignmentArea : public juce::Component,
                          public tvnControllableAPI::ParameterChangeListener,
                          public juce::ChangeListener,
                          public juce::Button::Listener,
                          public tarvon::MultiStateButton::Listener
{
public:
    /** The Vivaro button's states, in the order the button holds them (0, 1, 2). */
    using DisableState = ::DisableState;
    using EnabledState = ::EnabledState;
    using OnState = ::OnState;

    /** Builds the area; with services it listens to its octave parameter and to the setting
        "enableMasterRealtimeStretching" (message-thread lists) until it is destroyed. */
    explicit KeyAssignmentArea (PlayerViewServices* services = nullptr);
    ~KeyAssignmentArea () override;

    /** Reacts to the parameters it listens to: the clip indicator latches on, the octave
        moves the pad view, the double-size mode and the pad-view setting lay the area out, the
        realtime-stretching setting switches between output bus and gain. */
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;
    /** The undo manager, the library or the loops view changed: buttons and Vivaro state. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button* button) override;
    /** A popup click offers the wide-mode switch; any other click replaces the selected
        loops' samples by random ones in one undo step. */
    void buttonClicked (tarvon::MultiStateButton* button) override;

    void updateFooterWidths ();
    void updateViewModeLayout ();
    void updateOutputSection ();

    /** Shows the popup menu of the Vivaro button and returns the chosen item (0: none);
        replaceable by tests. */
    std::function<int (juce::PopupMenu&)> showVivaroMenu;

    using ParameterPtr = juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>;
    SonivoEngine* engine = nullptr;
    SonivoSampleLibrary* library = nullptr;
    juce::UndoManager* undoManager = nullptr;
    ParameterPtr triggerPlayModeParameter, triggerPlayModeAvailableParameter, clippingParameter,
        gainDbParameter, doubleSizeParameter, jobQueueProgressParameter, showPadViewSetting,
        activeSnapModeParameter;
    /** Holds "master.gainDb" for the gain label; no behaviour of its own. */
    std::unique_ptr<juce::MouseListener> masterGainLabelListener;

    /** The texts of the layout and its constants. */
    static const char* const layoutText;

    tarvon::Layout::LayoutRoot layoutRoot{this};
    JobQueueProgressBar* progressBar = nullptr;
    LoopsViewComponent* loopsView = nullptr;
    juce::DrawableButton* selectAllButton = nullptr;
    juce::ImageButton* padKeySwitch = nullptr;
    juce::DrawableButton* playButton = nullptr;
    juce::DrawableButton* linkButton = nullptr;
    juce::DrawableButton* undoButton = nullptr;
    juce::DrawableButton* redoButton = nullptr;
    tarvon::MultiStateButton vivaroButton;
    juce::TextButton* clipButton = nullptr;
    juce::Label* gainLabel = nullptr;
    juce::Slider* gainSlider = nullptr;
    juce::Label* infoLabel = nullptr;
    juce::ComboBox* snapCombo = nullptr;
    OctaveSelector* octaveSelector = nullptr;
    juce::ComboBox* outputBusCombo = nullptr;
    /** The octave selector's "selectedViewOctave", listened to while the area lives. */
    ParameterPtr selectedViewOctave;
    /** The setting "enableMasterRealtimeStretching", kept while the area listens to it. */
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> realtimeStretchingSetting;
};
