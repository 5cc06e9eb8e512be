#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The plug-in's editor over a real player instance: at its default size, with the licence
// viewer in both modes and the about box, and the first introduction page.
namespace sonivo::screenshots
{
std::unique_ptr<juce::Component> createPluginEditorView ();
std::unique_ptr<juce::Component> createLicenseViewerViewingView ();
std::unique_ptr<juce::Component> createLicenseViewerAcceptanceView ();
std::unique_ptr<juce::Component> createPluginEditorAboutView ();
std::unique_ptr<juce::Component> createFirstIntroPageView ();
} // namespace sonivo::screenshots
