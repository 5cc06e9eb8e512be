#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace sonivo::screenshots
{
/** One view to draw: its file name (without ".png"), its default size and how to make it. */
struct ScreenshotView
{
    juce::String name;
    int width = 0;
    int height = 0;
    std::function<std::unique_ptr<juce::Component> ()> create;
};

/** Draws every view at its size into <folder>/<name>.png; the folder is the first argument.
    A second argument, when given, draws only the views whose names contain it. Starts and
    ends JUCE's GUI itself. Returns the process exit code. */
int runScreenshots (int argc, char** argv, const std::vector<ScreenshotView>& views);
} // namespace sonivo::screenshots
