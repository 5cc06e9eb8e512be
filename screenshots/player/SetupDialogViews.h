#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The setup dialog over the main view: its soundbank page (one available and one missing
// soundbank of a library filled by importing generated archives), its preferences page, its
// audio page over a device manager with a stand-in sound card, and the removal question.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createSetupDialogSoundbanks ();
std::unique_ptr<juce::Component> createSetupDialogPreferences ();
std::unique_ptr<juce::Component> createSetupDialogAudio ();
std::unique_ptr<juce::Component> createSetupDialogRemoveQuestion ();
} // namespace sonivo::screenshots
