/*
 * Supplies what sets each slice editor apart from its base: the mapping between a stored value and
 * the drawn radius from 0 to 1, the value's text, and for pitch and formant the handle colour and
 * mirroring. The createNormalizer overrides put their result into the inherited normalizer and may
 * read slicesParameter, minimum and maximum, so these need their final values before the call.
 */
#include "ui/editor/SliceModeEditors.h"

#include "controllable/lib/AutomationNormalizers.h"

#include <cmath>

using tvnControllableAPI::ParameterValue;

float ReverseAutomationNormalizer::normalise (const double& value, const double&, double) const
{
    return value > 0.5 ? 1.0f : 0.5f;
}

double ReverseAutomationNormalizer::denormalise (const float& normalised, const double&, double) const
{
    // The threshold lies midway between the two levels that normalise returns: a handle dragged to
    // 0.7 gives 0.0 (forward), one at 0.8 gives 1.0 (reversed).
    return normalised > 0.75f ? 1.0 : 0.0;
}

namespace
{
/** Two decimals and "x": the factor texts of resampling, cutoff and resonance. */
juce::String factorText (ParameterValue& value) { return juce::String (value.getAsDouble (), 2) + "x"; }

/** The logarithmic scale over the slices' range, snapping to its centre within the width. */
std::unique_ptr<tvnControllableAPI::AutomationNormalizer> logarithmic (double minimum, double maximum, float snap)
{
    // Only the ratio of the limits reaches the normaliser: 0.5 and 2.0 give 4. The minimum must
    // therefore not be zero.
    return std::make_unique<tvnControllableLib::LogarithmicAutomationNormalizer> (snap, maximum / minimum);
}
} // namespace

void SliceModeEditorResampling::createNormalizer ()
{
    normalizer = std::make_unique<tvnControllableLib::ChoiceAutomationNormalizer> (slicesParameter.get ());
}

juce::String SliceModeEditorResampling::getValueText (ParameterValue& value)
{
    return juce::String::formatted ("%1.2fx", value.getAsDouble ());
}

void AdjustingSliceModeEditor::attachToRoot (tvnControllableToolbox::ControllableComponentConnector& connector,
                                             tvnControllableAPI::Controllable& root)
{
    globalReverseParameter = attachAdjusting (connector, root);
    SliceModeEditor::attachToRoot (connector, root);
}

juce::Colour AdjustingSliceModeEditor::getHandleColour () { return adjustingHandleColour (); }

bool AdjustingSliceModeEditor::isReversed ()
{
    // Read anew on each call; until the flag has been found the display is not mirrored.
    return globalReverseParameter != nullptr && globalReverseParameter->getValue ()->getAsBool ();
}

void AdjustingSliceModeEditor::mouseUp (const juce::MouseEvent& e)
{
    // The base finishes the edit and its copy to the selection before the loop is marked.
    SliceModeEditor::mouseUp (e);
    if (owner != nullptr)
        owner->markAdjusting ();
}

void SliceModeEditorPitch::createNormalizer ()
{
    normalizer = std::make_unique<tvnControllableLib::ChoiceAutomationNormalizer> (slicesParameter.get ());
}

juce::String SliceModeEditorPitch::getValueText (ParameterValue& value)
{
    // The plus flag also signs zero, which reads "+0".
    return juce::String::formatted ("%+i", value.getAsInt ());
}

void SliceModeEditorFormant::createNormalizer () { normalizer = logarithmic (minimum, maximum, 0.0f); }

void SliceModeEditorCutoff::createNormalizer () { normalizer = logarithmic (minimum, maximum, 0.01f); }

juce::String SliceModeEditorCutoff::getValueText (ParameterValue& value) { return factorText (value); }

void SliceModeEditorResonance::createNormalizer () { normalizer = logarithmic (minimum, maximum, 0.01f); }

juce::String SliceModeEditorResonance::getValueText (ParameterValue& value) { return factorText (value); }

void SliceModeEditorReverse::createNormalizer () { normalizer = std::make_unique<ReverseAutomationNormalizer> (); }

juce::String SliceModeEditorReverse::getValueText (ParameterValue& value)
{
    return value.getAsBool () ? "reverse" : "forward";
}

void SliceModeEditorReverse::sliceValueChanged ()
{
    repaint ();
    // The owner is known only as a LoopParameterWriter, hence the cast; a null owner, or one that
    // is no component, is skipped.
    if (auto* component = dynamic_cast<juce::Component*> (owner))
        component->repaint ();
}
