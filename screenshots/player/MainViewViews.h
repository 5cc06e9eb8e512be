#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The player's main view: the four window sizes' screen modes, an overlay, an in-window dialog
// and the about box.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createMainViewSplit ();
std::unique_ptr<juce::Component> createMainViewBrowserOnly ();
std::unique_ptr<juce::Component> createMainViewWavelensOnly ();
std::unique_ptr<juce::Component> createMainViewWithAboutOverlay ();
std::unique_ptr<juce::Component> createMainViewWithDialog ();
std::unique_ptr<juce::Component> createMainViewWithInstanceLimitOverlay ();
std::unique_ptr<juce::Component> createAboutBoxView ();
} // namespace sonivo::screenshots
