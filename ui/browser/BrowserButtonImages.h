#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The image set of the browser bars' icon buttons, made from paths: the normal image in
    normalColour, the pressed and toggled-on images in onColour (the toggled-on ones from
    onPath), a disabled image in normalColour darkened to five sevenths, and a transparent
    background. With a stroke thickness above 0 the paths are stroked, otherwise filled. */
void setDrawableButtonPaths (juce::DrawableButton& button, const juce::Path& normalPath,
                             const juce::Path& onPath, juce::Colour normalColour,
                             juce::Colour onColour, float strokeThickness = 0.0f);

/** The glyphs side by side, each in its own outlined square box (the outline 0.1 of a box),
    as one path in a unit height. */
juce::Path createGlyphIconPath (const juce::String& glyphs);
