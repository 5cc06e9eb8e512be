#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sonivo::test
{
/** What the X server shows in the area of the default screen (every window's content,
    whichever program drew it); an invalid image when there is no display or the area is off
    the screen. */
juce::Image grabScreenArea (juce::Rectangle<int> area);

/** The number of distinct colours in the image, counted up to 4096. */
int countColours (const juce::Image& image);
} // namespace sonivo::test
