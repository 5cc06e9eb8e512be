#pragma once

#include "controllable/toolbox/ControllableComponentConnector.h"
#include "ui/editor/ContinuousIncrementalSlider.h"
#include "ui/editor/LoopEditorLookAndFeels.h"
#include "ui/editor/MultiSelectionListeners.h"
#include "ui/editor/XyModeEditor.h"

#include <limits>
#include <memory>

/** Edits the edited loop's timing: time-stretch algorithm, play mode, snap mode, tempo and
    resampling factor, and whether the loop follows the master tempo in raster steps or freely
    ("editLoop.freeMode", the "Sync" button: lit while free mode is off). It draws no pad: it is
    a round panel of five captioned combo boxes, a tempo slider, a factor slider and the Sync
    button, and only a disc of radius 0.45 × width round its centre takes the mouse.

    The factor the user sees and chooses (the factor box and slider) is the editor's own
    "resampleFX" parameter: the product of the loop's factor ("resamplingRatio.xyMode") and
    fine factor ("resamplingRatio.fine"). A shown factor the user chose is written back to the
    loop as shown ÷ fine (one the editor derived from the loop is not); a fine factor more than
    0.005 away from 1, or a shown factor that is no choice, switches free mode on. With the
    "Pitch Speed" algorithm the play and snap mode boxes are disabled and the play mode box
    reads "N/A". Every edit reaches the edited loop and every other selected loop through the
    loop parameter writer among its ancestors; slider presses bracket the host gesture of the
    loop's factor (and of the tempo, when it has a host parameter).

    Lifecycle: built by the Wavelens editor, unbound; attachToLoop binds it once. Its widget
    bindings belong to the editor and end with it; it leaves the listener lists of the
    algorithm, play mode, shown factor and free mode parameters (and of its axes) when
    destroyed, since the engine's parameters outlive it.
    Threads: message thread only. */
class XyModeEditorTime : public XyModeEditor, public juce::ChangeListener
{
public:
    /** A combo box with a caption above it. */
    class LabeledComboBox : public juce::Component
    {
    public:
        explicit LabeledComboBox (const juce::String& caption);
        void resized () override;

        juce::Label label;
        juce::ComboBox comboBox;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledComboBox)
    };

    XyModeEditorTime ();
    ~XyModeEditorTime () override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override {}
    void resized () override;
    void valuesChanged () override;
    void createNormalizers () override {}
    void attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                       SonivoPlayerInstance& instance) override;
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    LabeledComboBox& getAlgorithmBox () noexcept { return *algorithmBox; }
    LabeledComboBox& getPlayModeBox () noexcept { return *playModeBox; }
    LabeledComboBox& getSnapModeBox () noexcept { return *snapModeBox; }
    LabeledComboBox& getTempoBox () noexcept { return *tempoBox; }
    LabeledComboBox& getFactorBox () noexcept { return *factorBox; }
    juce::TextButton& getSyncButton () noexcept { return syncButton; }
    ContinuousIncrementalSlider& getTempoSlider () noexcept { return *tempoSlider; }
    ContinuousIncrementalSlider& getFactorSlider () noexcept { return *factorSlider; }
    /** The shown factor ("resampleFX"), owned by the editor. */
    tvnControllableAPI::Parameter* getDisplayFactor () const noexcept { return displayFactor.get (); }

private:
    void listenTo (tvnControllableAPI::Parameter* parameter);
    void writeFreeModeOn ();
    void showFreeMode ();
    void showPlayMode ();
    void applyDisplayFactor ();

    tvnControllableToolbox::ControllableComponentConnector* connector = nullptr;
    tvnControllableAPI::Parameter::Ptr freeModeParameter;
    std::unique_ptr<MultiSelectionButtonListener> syncButtonListener;
    tvnControllableAPI::Parameter::Ptr algorithmParameter;
    std::unique_ptr<MultiSelectionComboBoxListener> algorithmListener;
    std::unique_ptr<LabeledComboBox> algorithmBox;
    tvnControllableAPI::Parameter::Ptr playModeParameter;
    std::unique_ptr<MultiSelectionComboBoxListener> playModeListener;
    std::unique_ptr<LabeledComboBox> playModeBox;
    tvnControllableAPI::Parameter::Ptr snapModeParameter;
    std::unique_ptr<MultiSelectionComboBoxListener> snapModeListener;
    std::unique_ptr<LabeledComboBox> snapModeBox;
    juce::TextButton syncButton{"Sync"};
    tvnControllableAPI::Parameter::Ptr factorParameter;
    tvnControllableAPI::Parameter::Ptr fineParameter;
    tvnControllableAPI::Parameter::Ptr tempoParameter;
    std::unique_ptr<MultiSelectionComboBoxListener> tempoListener;
    std::unique_ptr<MultiSelectionSliderListener> tempoSliderListener;
    std::unique_ptr<LabeledComboBox> tempoBox;
    std::unique_ptr<LabeledComboBox> factorBox;
    tvnControllableAPI::Parameter::Ptr displayFactor;
    /** The shown factor as this editor last set it from the loop's factor and fine factor. Its
        own notification sends nothing back to the loop: by the time it arrives, the host's
        automation may have moved the fine factor on, and shown ÷ fine would be written as the
        user's edit, against the automation (and announced to the host as one). */
    double derivedDisplayFactor = std::numeric_limits<double>::quiet_NaN ();
    std::unique_ptr<TimeXYEditorLookAndFeel> lookAndFeel;
    std::unique_ptr<ContinuousIncrementalSlider> tempoSlider;
    std::unique_ptr<ContinuousIncrementalSlider> factorSlider;
    /** The bindings of the boxes to their parameters; they point at the boxes, so they are
        undone in the destructor rather than by the view tree's connector. */
    tvnControllableToolbox::ControllableComponentConnector::Ptr bindings;
    /** Parameters this editor listens to itself, left in the destructor. */
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> listenedTo;
    /** True between a press on the tempo slider and its release: its moves go to the
        selection at once. */
    bool draggingTempo = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XyModeEditorTime)
};
