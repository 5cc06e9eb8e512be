#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The main view of a player processor as a host makes it: the real library browser over a
// generated soundbank, the edited loop's sample revealed in the columns and named in the top
// bar's small browser; beside the loop editor and alone.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createPlayerMainViewSplit ();
std::unique_ptr<juce::Component> createPlayerMainViewBrowserOnly ();
} // namespace sonivo::screenshots
