#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The Wavelens editor at its default size (549 × 549) over a real player instance with a
// generated loop playing: a pending range against another in effect with 16 snap marks and the
// trailing cursor; a range over the whole sample.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createWavelensEditorRanges ();
std::unique_ptr<juce::Component> createWavelensEditorWholeSample ();
} // namespace sonivo::screenshots
