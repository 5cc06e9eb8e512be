#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonivo::screenshots
{
// The framework's own dialogs that the player's programs open under the player's default look
// (tests/plugin/FrameworkDialogs.h): the Standalone's Options menu, its Audio/MIDI Settings
// dialog, the framework's file chooser box, a message box and a
// progress window, each drawn at its own size in the middle of a dark backdrop.
std::unique_ptr<juce::Component> createStandaloneOptionsMenuView ();
std::unique_ptr<juce::Component> createStandaloneAudioSettingsView ();
std::unique_ptr<juce::Component> createFileChooserBoxView ();
std::unique_ptr<juce::Component> createMessageBoxView ();
std::unique_ptr<juce::Component> createProgressWindowView ();
} // namespace sonivo::screenshots
