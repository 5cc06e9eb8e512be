#pragma once

#include "ui/editor/LoopEditorLookAndFeels.h"
#include "ui/editor/SeparateXyModeEditor.h"

class SonivoEngine;

/** Edits the edited loop's envelope: attack time (X, "editLoop.envelopeAttack") and release
    time (Y, "editLoop.envelopeRelease"), both in samples at 44100 Hz, drawn as a trapezoid
    with one handle each, and whether the loop plays once or loops ("editLoop.loopingEnabled")
    with the "Single" and "Loop" buttons. Either button toggles looping; both show its state.
    A drag moves only the handle the press lay on: the pad's left half spans the attack range,
    the right half the release range. Every write reaches all selected loops.

    Lifecycle: as XyModeEditor; also leaves the looping parameter's listener list in its
    destructor. Both buttons share one look-and-feel instance with the buttons of every other
    envelope editor; it lives while an envelope editor exists and is freed with the last one.
    Threads: message thread only. */
class XyModeEditorEnvelope : public SeparateXyModeEditor, public juce::Button::Listener
{
public:
    using Style = IconButtonLookAndFeel;

    XyModeEditorEnvelope ();
    ~XyModeEditorEnvelope () override;

    void mouseDrag (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void resized () override;
    void drawPad (juce::Graphics& g, float padSize, float padOrigin) override;
    void getValueTexts (juce::String& xText, juce::String& yText, const float& xNormalised,
                        const float& yNormalised) override;
    void createNormalizers () override;
    void attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                       SonivoPlayerInstance& instance) override;
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;
    void buttonClicked (juce::Button* button) override;

    juce::TextButton& getSingleButton () noexcept { return singleButton; }
    juce::TextButton& getLoopButton () noexcept { return loopButton; }
    tvnControllableAPI::Parameter* getLoopingParameter () const noexcept { return loopingParameter.get (); }
    /** The handles' hit areas as last drawn (empty before the first paint). */
    juce::Rectangle<float> getAttackHandleBounds () const { return xControlPath.getBounds (); }
    juce::Rectangle<float> getReleaseHandleBounds () const { return yControlPath.getBounds (); }

private:
    void showLoopingState ();

    juce::SharedResourcePointer<Style> style; // before the buttons: they let go of it first
    juce::TextButton singleButton{"Single"};
    juce::TextButton loopButton{"Loop"};
    SonivoEngine* engine = nullptr;
    tvnControllableAPI::Parameter::Ptr loopingParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XyModeEditorEnvelope)
};
