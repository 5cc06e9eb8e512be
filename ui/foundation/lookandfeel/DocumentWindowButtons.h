#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The product's title-bar buttons of a document window, by the framework's button type:
    1 a "minimise" and 2 a "maximise" drawable button (a flat bar and a flat cross in
    0x4c000000), 4 a "close" shape button shaped as the bold glyph "x" in the orange accent;
    any other type gets none. Message thread only. */
std::unique_ptr<juce::Button> createSonivoWindowButton (int buttonType);
