#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The plug-in's window as a host shows it, its views connected to a player whose loops hold
// generated samples: the keys with a multi-selection, and the pads.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createConnectedMainViewKeys ();
std::unique_ptr<juce::Component> createConnectedMainViewPads ();
} // namespace sonivo::screenshots
