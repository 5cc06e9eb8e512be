#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The loops view over a real player instance with generated loops: two rows of keys with a
// multi-selection, solo and mute; one row of keys with the loop info strip; pads; the empty
// view with its hint.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createLoopsViewTwoRowKeys ();
std::unique_ptr<juce::Component> createLoopsViewOneRowKeys ();
std::unique_ptr<juce::Component> createLoopsViewPads ();
std::unique_ptr<juce::Component> createLoopsViewEmptyHint ();
std::unique_ptr<juce::Component> createLoopsViewDragHighlight ();
} // namespace sonivo::screenshots
