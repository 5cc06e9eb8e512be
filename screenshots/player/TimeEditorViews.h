#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The time editor of a real player instance with a generated loop, opened from its tab, with
// free mode off (tempo and factor in raster steps, "Sync" lit) and on (a fine factor of 1.2
// shows a factor of 2.4 that is no choice).
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createWavelensTimeEditorSynced ();
std::unique_ptr<juce::Component> createWavelensTimeEditorFreeMode ();
} // namespace sonivo::screenshots
