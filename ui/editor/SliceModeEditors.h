#pragma once

#include "ui/editor/SliceModeEditor.h"

// The slice editors of the loop parameters other than gain and balance. Each changes only the
// normaliser, the value text and (pitch, formant) the colour and display order of the base.

/** Reversed (above 0.5) normalises to 1, forward to 0.5; back, above 0.75 is reversed. */
class ReverseAutomationNormalizer : public tvnControllableAPI::AutomationNormalizer
{
public:
    float normalise (const double& value, const double& minimum, double maximum) const override;
    double denormalise (const float& normalised, const double& minimum, double maximum) const override;
};

/** Resampling factors from the parameter's choices, shown as "1.50x". */
class SliceModeEditorResampling : public SliceModeEditor
{
public:
    using SliceModeEditor::SliceModeEditor;
    void createNormalizer () override;
    juce::String getValueText (tvnControllableAPI::ParameterValue& value) override;
};

/** A slice editor whose edits make the loop re-render (pitch, formant): its handles darken
    while the loop re-renders or the mouse is down, its display mirrors while the loop plays
    reversed, and a release marks the loop adjusting. */
class AdjustingSliceModeEditor : public SliceModeEditor
{
public:
    using SliceModeEditor::SliceModeEditor;
    juce::Colour getHandleColour () override;
    bool isReversed () override;
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    void attachToRoot (tvnControllableToolbox::ControllableComponentConnector& connector,
                       tvnControllableAPI::Controllable& root) override;

private:
    tvnControllableAPI::Parameter* globalReverseParameter = nullptr;
};

/** Semitones from the parameter's choices, shown signed ("+3"). */
class SliceModeEditorPitch : public AdjustingSliceModeEditor
{
public:
    using AdjustingSliceModeEditor::AdjustingSliceModeEditor;
    void createNormalizer () override;
    juce::String getValueText (tvnControllableAPI::ParameterValue& value) override;
};

/** Formant factors on a logarithmic scale, shown in per cent of the scale. */
class SliceModeEditorFormant : public AdjustingSliceModeEditor
{
public:
    using AdjustingSliceModeEditor::AdjustingSliceModeEditor;
    void createNormalizer () override;
};

/** Filter cutoff factors, logarithmic, snapping to the centre; shown as "1.00x". */
class SliceModeEditorCutoff : public SliceModeEditor
{
public:
    using SliceModeEditor::SliceModeEditor;
    void createNormalizer () override;
    juce::String getValueText (tvnControllableAPI::ParameterValue& value) override;
};

/** Filter resonance factors, as the cutoff. */
class SliceModeEditorResonance : public SliceModeEditor
{
public:
    using SliceModeEditor::SliceModeEditor;
    void createNormalizer () override;
    juce::String getValueText (tvnControllableAPI::ParameterValue& value) override;
};

/** Playing direction per slice: forward at half the span, reversed at the full span. A change
    repaints the owner too, whose waveform shows the reversed slices. */
class SliceModeEditorReverse : public SliceModeEditor
{
public:
    using SliceModeEditor::SliceModeEditor;
    void createNormalizer () override;
    juce::String getValueText (tvnControllableAPI::ParameterValue& value) override;
    void sliceValueChanged () override;
};
