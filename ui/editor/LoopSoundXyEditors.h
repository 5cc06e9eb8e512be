#pragma once

#include "ui/editor/MultiSelectionListeners.h"
#include "ui/editor/XyModeEditor.h"

#include <functional>
#include <memory>

// The XY editors of the edited loop's sound: pitch and formant, volume and pan, the filter's
// cutoff and resonance, and the whole-loop direction. Each edits the edited loop and every
// other selected loop through the loop parameter writer among its ancestors.
// Lifecycle: created once by the Wavelens editor, attached once, deleted with it.
// Threads: message thread only.

/** Formant factor on X (logarithmic, snapping to the geometric mean of its range), pitch in
    whole semitones on Y, and a vertical fine-tuning slider for the pitch right of the pad. A
    release always marks the selected loops as adjusting, so that they render again; the marker
    is darker while the loop adjusts or renders or a button is held on the editor. */
class XyModeEditorPitchFormant : public XyModeEditor
{
public:
    XyModeEditorPitchFormant ();
    ~XyModeEditorPitchFormant () override;

    static juce::String formantText (float factor);
    static juce::String pitchText (float semitones);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void resized () override;
    void drawPad (juce::Graphics& g, float padSize, float padOrigin) override;
    void valuesChanged () override;
    juce::Colour getMarkerColour () override;
    void getValueTexts (juce::String& xText, juce::String& yText, const float& xNormalised,
                        const float& yNormalised) override;
    void createNormalizers () override;
    void attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                       SonivoPlayerInstance& instance) override;
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

    juce::Rectangle<float> getFineSliderArea () const noexcept { return fineSliderArea; }
    bool isDraggingFine () const noexcept { return draggingFine; }
    tvnControllableAPI::Parameter* getFineParameter () const noexcept { return fineParameter.get (); }
    juce::ComboBox& getProcModeBox () noexcept { return *procModeBox; }

private:
    void watch (tvnControllableToolbox::ControllableComponentConnector& connector,
                tvnControllableAPI::Parameter* parameter);

    juce::Rectangle<float> fineSliderArea;
    juce::Rectangle<float> fineRepaintArea;
    bool draggingFine = false;
    tvnControllableAPI::Parameter::Ptr fineParameter;
    std::unique_ptr<tvnControllableAPI::AutomationNormalizer> fineNormalizer;
    tvnControllableAPI::Parameter::Ptr procModeParameter;
    std::unique_ptr<MultiSelectionComboBoxListener> procModeListener;
    std::unique_ptr<juce::ComboBox> procModeBox;
    tvnControllableAPI::Parameter::Ptr adjustingParameter;
};

/** Balance on X (snapping to the middle) and gain on Y, both linear. */
class XyModeEditorVolumePan : public XyModeEditor
{
public:
    XyModeEditorVolumePan ();

    static juce::String balanceText (float balance);
    static juce::String gainText (float gain);

    void getValueTexts (juce::String& xText, juce::String& yText, const float& xNormalised,
                        const float& yNormalised) override;
    void createNormalizers () override;
};

/** The filter: cutoff on X, resonance on Y, with type and slope boxes above the pad. The pad
    shows a sketch of the chosen filter's response; with the type "Off" it is dimmed and
    ignores the mouse. Type texts are compared ignoring case. */
class XyModeEditorCutoffResonance : public XyModeEditor
{
public:
    XyModeEditorCutoffResonance ();
    ~XyModeEditorCutoffResonance () override;

    static juce::String cutoffText (float frequency);
    static juce::String resonanceText (float q);
    /** A slope text such as "24dB" read as its number (24); 0 when it holds none. */
    static float slopeOf (const juce::String& text);

    /** The response sketch in unit coordinates (x 0..1 left to right, y 0..1 top to bottom,
        0.5 the level line) for a type text, the cutoff's and its bounds' normalised places
        through normalise, the resonance and the current and greatest slope. */
    static void buildResponse (juce::Path& curve, juce::Path& fill, const juce::String& type,
                               float frequency, float minimum, float maximum, float q, float slope,
                               float maximumSlope,
                               const std::function<float (float)>& normalise);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void resized () override;
    void drawPad (juce::Graphics& g, float padSize, float padOrigin) override;
    void valuesChanged () override;
    void getValueTexts (juce::String& xText, juce::String& yText, const float& xNormalised,
                        const float& yNormalised) override;
    void createNormalizers () override;
    void attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                       SonivoPlayerInstance& instance) override;
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

    juce::ComboBox& getTypeBox () noexcept { return *typeBox; }
    juce::ComboBox& getSlopeBox () noexcept { return *slopeBox; }
    /** True while the type reads "Off" (in any case). */
    bool isOff () const;

private:
    juce::String typeText () const;

    std::unique_ptr<juce::ComboBox> typeBox;
    std::unique_ptr<juce::ComboBox> slopeBox;
    tvnControllableAPI::Parameter::Ptr typeParameter;
    tvnControllableAPI::Parameter::Ptr slopeParameter;
    std::unique_ptr<MultiSelectionComboBoxListener> typeListener;
    std::unique_ptr<MultiSelectionComboBoxListener> slopeListener;
};

/** The whole-loop direction: two stacked buttons, "FORWARD" above and "REVERSE" below, the
    current one highlighted; a click anywhere on the editor toggles the direction. */
class XyModeEditorReverse : public XyModeEditor
{
public:
    XyModeEditorReverse ();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void drawPad (juce::Graphics& g, float padSize, float padOrigin) override;
    void createNormalizers () override;

    /** The two buttons' rectangles for a pad of side s at (o, o). */
    static juce::Rectangle<float> lowerButton (float s, float o);
    static juce::Rectangle<float> upperButton (float s, float o);
};
