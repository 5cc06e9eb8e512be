#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The Wavelens editor of a real player instance with a generated loop: the ring of tabs with
// nothing open, the gain slice editor after a sweep with its value bubble, and the XY editor
// of volume and panorama.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createWavelensTabs ();
std::unique_ptr<juce::Component> createWavelensGainSlicesAfterSweep ();
std::unique_ptr<juce::Component> createWavelensXyEditor ();
} // namespace sonivo::screenshots
