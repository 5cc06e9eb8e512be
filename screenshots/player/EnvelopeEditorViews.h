#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The envelope editor of a real player instance with a generated loop, opened from its tab,
// with the loop in loop mode.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createWavelensEnvelopeEditorLoopMode ();
} // namespace sonivo::screenshots
