#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The controls around the loops: the top bar of a connected instance, the key area with its
// octave selector and some loops loaded, the Vivaro button in its three states, and the first
// page of a tutorial overlay with generated pages.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createTopBarView ();
std::unique_ptr<juce::Component> createKeyAreaWithOctaveSelectorView ();
std::unique_ptr<juce::Component> createVivaroButtonStatesView ();
std::unique_ptr<juce::Component> createTutorialFirstPageView ();
} // namespace sonivo::screenshots
