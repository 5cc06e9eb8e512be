#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"
#include "ui/editor/IntonixPitchMatrix.h"
#include "ui/editor/IntonixSettings.h"
#include "ui/editor/LoopParameterWriter.h"
#include "ui/foundation/toolkit/LayoutRoot.h"
#include "ui/foundation/toolkit/TabManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace IntonixComponents
{
/** Every pitch correction control of the edited loop: the on/off pair, the pitch matrix and
    the settings panel as two tabs, the root, scale and transpose boxes and the tab dots.

    It owns the mapping the matrix edits and mirrors it into the loop's twelve mapping
    parameters: an edit is stored in the edited loop and copied to every selected loop through
    the loop writer; a parameter change is mirrored into the mapping without copying. The
    scale box shows the scale whose notes the mapping's enabled targets form, or "CUSTOM";
    choosing a scale rewrites the whole mapping, choosing the shown one again copies the
    mapping to the selection unchanged.

    Lifecycle: built unbound; setLoopParameters binds it once to the "editLoop." parameters
    (the owner binds the buttons, root and transpose boxes and the settings rows). The
    destructor leaves the mapping, the scale box and every parameter's listener list.
    Threads: message thread only. */
class IntonixTabView : public juce::Component,
                       public tvnControllableAPI::ParameterChangeListener,
                       public tvnControllableAudio::IntonixMapping::Listener,
                       public juce::ComboBox::Listener
{
public:
    using Mapping = tvnControllableAudio::IntonixMapping;

    /** A combo box whose listeners also hear a choice of the item already selected. */
    class ComboBoxWithSelectedItemClickedAgainNotification : public juce::ComboBox
    {
    public:
        void showPopup () override;
        /** What the pop-up's completion does with its result (0 = dismissed). */
        void popupFinished (int result);
    };

    explicit IntonixTabView (const juce::Font& font);
    ~IntonixTabView () override;

    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;
    void mappingChanged (Mapping::Entry newEntry, Mapping::Entry oldEntry, int mode) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void resized () override;

    /** Binds the loop's root, offset, on/off and twelve mapping parameters (listening on the
        message thread) and loads the mapping from the latter silently. */
    void setLoopParameters (tvnControllableAPI::Parameter::Ptr rootPitch,
                            tvnControllableAPI::Parameter::Ptr pitchOffset,
                            tvnControllableAPI::Parameter::Ptr enabled,
                            const juce::Array<tvnControllableAPI::Parameter::Ptr>& mapPoints);
    void setMultiSelectionHost (LoopParameterWriter* host) noexcept { multiSelectionHost = host; }

    /** The scale table row whose notes equal the enabled targets, or -1. */
    int findMatchingScale () const;

    Mapping& getMapping () noexcept { return mapping; }
    IntonixPitchMatrix& getPitchMatrix () noexcept { return pitchMatrix; }
    Settings& getSettingsPanel () noexcept { return settingsPanel; }
    tarvon::TabManager& getTabManager () noexcept { return tabManager; }
    juce::ToggleButton& getOnButton () noexcept { return onButton; }
    juce::ToggleButton& getOffButton () noexcept { return offButton; }
    ComboBoxWithSelectedItemClickedAgainNotification& getRootPitchBox () noexcept { return rootPitchBox; }
    ComboBoxWithSelectedItemClickedAgainNotification& getScaleBox () noexcept { return scaleBox; }
    ComboBoxWithSelectedItemClickedAgainNotification& getTransposeBox () noexcept { return transposeBox; }
    tarvon::Layout::LayoutRoot& getLayout () noexcept { return layout; }

private:
    void selectMatchingScale ();
    void leaveParameters ();

    tvnControllableAPI::Parameter::Ptr rootPitchParameter;
    tvnControllableAPI::Parameter::Ptr pitchOffsetParameter;
    tvnControllableAPI::Parameter::Ptr enabledParameter;
    juce::Array<tvnControllableAPI::Parameter::Ptr> mapPointParameters;
    tarvon::TabManager tabManager { 123 };
    juce::ToggleButton onButton { "ON" };
    juce::ToggleButton offButton { "OFF" };
    ComboBoxWithSelectedItemClickedAgainNotification rootPitchBox, scaleBox, transposeBox;
    tarvon::Layout::LayoutRoot layout { this };
    Mapping mapping;
    juce::Font font;
    IntonixPitchMatrix pitchMatrix;
    Settings settingsPanel;
    LoopParameterWriter* multiSelectionHost = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IntonixTabView)
};
} // namespace IntonixComponents
