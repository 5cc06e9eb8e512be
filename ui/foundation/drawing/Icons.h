#pragma once

#include <juce_graphics/juce_graphics.h>

// The vector icons of the top bar, the browser and the key assignment area. Each function
// replaces the path by the icon (non-zero winding). They hold no state. Message thread (or any
// thread drawing into an image of its own).

/** The undo arrow (head to the left, shaft turning down on the right), 21.39 × 16.99 from the
    origin; with undo false its mirror image, the redo arrow. */
void createUndoRedoArrowPath (juce::Path& path, bool undo);

/** An eight-toothed gear with a round hole, within (0, 0)–(12800, 12800). */
void createSettingsIconPath (juce::Path& path);

/** A dot between two pairs of concentric arcs opening left and right, within 100 × 60. */
void createSignalIconPath (juce::Path& path);

/** An infinity sign drawn as a band, within about 100 × 36. */
void createInfinityIconPath (juce::Path& path);

/** Four L-shaped marks at the corners of a 50 × 50 square, legs of 20; meant to be stroked. */
void createCornerMarksIconPath (juce::Path& path);

/** Three boxes 40 × 60 side by side, each outlined by four 1-pixel lines and holding one
    character in the regular mono face: "A", "B", "C" with letters, else "0", "1", "a". */
void createCharacterBoxesIconPath (juce::Path& path, bool letters);
