#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The sound editors of a real player instance with a generated loop, each opened from its tab:
// pitch and formant with the fine slider held, volume and pan, the filter as low-pass,
// band-pass and off, and the direction editor forward and reversed.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createPitchFormantFineSlider ();
std::unique_ptr<juce::Component> createVolumePanEditor ();
std::unique_ptr<juce::Component> createFilterEditorLow ();
std::unique_ptr<juce::Component> createFilterEditorBand ();
std::unique_ptr<juce::Component> createFilterEditorOff ();
std::unique_ptr<juce::Component> createReverseEditorForward ();
std::unique_ptr<juce::Component> createReverseEditorReversed ();
} // namespace sonivo::screenshots
