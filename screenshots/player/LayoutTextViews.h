#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonivo::screenshots
{
// The player's layout texts applied as their views apply them, drawn as outlined sections.
// They stand in for the views themselves until those are built.
std::unique_ptr<juce::Component> createKeyAssignmentAreaLayout ();
std::unique_ptr<juce::Component> createChoiceDialogLayout ();
std::unique_ptr<juce::Component> createDialogWindowLayout ();
} // namespace sonivo::screenshots
