#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The Intonix editor of a real player instance, opened from its tab: the pitch matrix lit by
// the analysis of a played A tone, the "fifth" mapping, the settings tab and the instance-limit
// overlay.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createIntonixMatrixPlayingA ();
std::unique_ptr<juce::Component> createIntonixFifthMapping ();
std::unique_ptr<juce::Component> createIntonixSettingsTab ();
std::unique_ptr<juce::Component> createIntonixInstanceLimitOverlay ();
} // namespace sonivo::screenshots
