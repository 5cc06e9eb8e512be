#pragma once

#include <juce_graphics/juce_graphics.h>

/** Width, height and number of the Vivaro button's animation frames. */
constexpr int vivaroFrameWidth = 500;
constexpr int vivaroFrameHeight = 72;
constexpr int vivaroFrameCount = 46;

/** Replaces frames by the 46 frames of the random mode's wordmark, each 500 × 72 with a
    transparent background: the first is the disabled look (the wordmark in the bold mono face,
    dimmed), the second the enabled look (the wordmark), and the other 44 the animation, in
    which the wordmark breaks up and turns into an orange infinity sign; the third frame is the
    same image as the second. The frames are drawn at the first call and shared by every later
    one until JUCE shuts down: callers only read them and never draw into them. Any thread. */
void loadVivaroButtonFrames (juce::Array<juce::Image>& frames);
