#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonivo::screenshots
{
// Sheets of the product look and feel (widgets in their states) and of the icons, button
// images, styled widgets and Vivaro frames. Both install the product look and feel as the
// default while they live, as the plug-in does.
std::unique_ptr<juce::Component> createLookAndFeelSheet ();
std::unique_ptr<juce::Component> createIconSheet ();
} // namespace sonivo::screenshots
