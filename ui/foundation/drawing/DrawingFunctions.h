#pragma once

#include "controllable/api/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Free drawing functions shared by the player's views and look and feels: ring markers,
// circular waveforms, text as outlines and on-screen keyboard keys. They hold no state; each
// call builds its result from its arguments. Message thread (or any thread drawing into an
// image of its own).

/** A ring of outer radius r (inner 0.68 r); with spokes the ring shrinks to 0.74 r and spokes
    of 0.26 r and thickness 2 reach out to r, left and right and/or top and bottom. */
juce::Path createRingMarkerPath (bool horizontalSpokes, bool verticalSpokes,
                                 juce::Point<float> centre, float radius);

void fillRingMarker (juce::Graphics& g, juce::Colour colour, bool horizontalSpokes,
                     bool verticalSpokes, juce::Point<float> centre, float radius);

/** Number of (minimum, maximum) pairs in each half of a waveform overview. */
constexpr int waveformOverviewPairs = 512;

/** Appends one closed contour, clockwise from twelve o'clock, for the outer or inner edge of a
    loop's circular waveform. overview holds interleaved (minimum, maximum) floats: 512 pairs
    of the sample played forwards, then 512 played backwards; a shorter overview draws
    nothing. slicePositions' value list holds the slice boundaries (fractions of the loop),
    sliceReverse's one flag per slice; with fewer than two positions, no flags or a missing
    parameter the loop is drawn as one forward slice, and only as many slices as both lists
    describe are used. */
void createCircularWaveformPath (bool outerEdge, juce::Path& path,
                                 const juce::Array<float>& overview,
                                 tvnControllableAPI::Parameter* slicePositions,
                                 tvnControllableAPI::Parameter* sliceReverse, bool loopReversed,
                                 float centreX, float centreY, float radius);

/** Replaces the path by the outlines of the text fitted on one line into the area (minimum
    horizontal scale 0.7). */
void createTextPath (juce::Path& path, const juce::Font& font, const juce::String& text,
                     juce::Rectangle<float> area, juce::Justification justification);

/** Fills and strokes (0.1) the text fitted into the area in the current font and colour. */
void drawFittedLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification, int maximumLines,
                          float minimumHorizontalScale);

/** Replaces out by the rectangles of numKeys keys starting at firstNote: white keys of equal
    whole-pixel width with 1-pixel gaps, black keys 0.75 × 0.55 of the white key before,
    sharing its top-right corner. Keys that no longer fit are narrowed, each reported on the
    standard error stream. */
void computeKeyboardKeyBounds (juce::Array<juce::Rectangle<float>>& out, int firstNote, int numKeys,
                               juce::Rectangle<float> area);
