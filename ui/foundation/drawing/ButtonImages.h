#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Button images made from paths: the images of a drawable button in its states, and the
// orange close button of dialogs and panels. Message thread only.

/** Fills the button's images from two paths: normal the normal path, down and both on-state
    images but down-on the on path, disabled and down-on the normal path in normalColour
    darkened (R, G, B × 0.71428573), over and disabled-on none. Filled paths are filled in
    their colour; unfilled ones are stroked 2 wide in it. Both background colours become
    background. Returns the button. */
juce::DrawableButton& setPathButtonImages (juce::DrawableButton& button,
                                           const juce::Path& normalPath, const juce::Path& onPath,
                                           bool filled, juce::Colour normalColour,
                                           juce::Colour onColour, juce::Colour background);

/** A new image-fitted drawable button named "Close" showing the bold "x" outline in the orange
    accent. The caller owns it. */
juce::DrawableButton* createCloseButton ();
