#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonivo::screenshots
{
// Sheets of the foundation's toolkit widgets, drawing functions and the job-queue progress bar.
std::unique_ptr<juce::Component> createToolkitSheet ();
std::unique_ptr<juce::Component> createDrawingSheet ();
std::unique_ptr<juce::Component> createJobQueueProgressBarView ();
} // namespace sonivo::screenshots
