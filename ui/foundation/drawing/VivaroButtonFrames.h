#pragma once

#include <juce_graphics/juce_graphics.h>

/** Width, height and number of the Vivaro button's animation frames. */
constexpr int vivaroFrameWidth = 500;
constexpr int vivaroFrameHeight = 72;
constexpr int vivaroFrameCount = 46;

/** Replaces frames by the 46 frames of the random mode's animated wordmark, each 500 × 72 with
    a transparent background: the wordmark in the bold mono face breaks up and turns into an
    orange infinity sign. The third frame is the same image as the second (the animation holds
    there). Each call draws the frames afresh. Message thread (or any thread of its own). */
void loadVivaroButtonFrames (juce::Array<juce::Image>& frames);
