#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonivo::screenshots
{
// The in-window dialogs over a dimmed 672 × 503 host, a settings page built by the component
// factory, the device selector and a two-tab tabbed component in their look and feels. Each
// installs the product look and feel as the default while it lives.
std::unique_ptr<juce::Component> createOkDialogView ();
std::unique_ptr<juce::Component> createTwoChoiceDialogView ();
std::unique_ptr<juce::Component> createTextDialogView ();
std::unique_ptr<juce::Component> createTextDialogWithMessageView ();
std::unique_ptr<juce::Component> createDialogWindowView ();
std::unique_ptr<juce::Component> createFactoryPageView ();
std::unique_ptr<juce::Component> createDeviceSelectorView ();
std::unique_ptr<juce::Component> createTabbedComponentView ();
} // namespace sonivo::screenshots
