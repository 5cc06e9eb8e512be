#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The parts of the framework's own dialogs (progress windows, the file chooser box) that the
// product look draws itself, because the framework draws their texts in a fixed or computed
// colour that cannot be read on the product's dark panels. Message thread only.

/** A progress bar as the framework's flat style draws it (its background colour, then the done
    part in its foreground colour inset by a pixel), with its text in the two colours the other
    way round: the background colour over the done part and the foreground colour over the rest,
    so that every letter stands out as much as the bar from its track. A progress outside
    0 to 1 (a bar that only spins) is left to the framework's drawing. */
void drawProductProgressBar (juce::LookAndFeel_V1& look, juce::Graphics&, juce::ProgressBar&,
                             int width, int height, double progress, const juce::String& text);

/** A row of the file chooser's list as the framework draws it (icon, name, highlight of a
    selected row), with the size and the date of a file in the colour of its name rather than a
    fixed dark grey. */
void drawProductFileBrowserRow (juce::LookAndFeel_V1& look, juce::Graphics&, int width, int height,
                                const juce::File&, const juce::String& filename, juce::Image* icon,
                                const juce::String& fileSizeDescription,
                                const juce::String& fileTimeDescription, bool isDirectory,
                                bool isItemSelected, int itemIndex,
                                juce::DirectoryContentsDisplayComponent&);
