/*
 * Draws progress bars and file list rows by combining the LookAndFeel_V1 drawing with the
 * product's own. Both functions call the base version by its qualified name, which bypasses
 * virtual dispatch, so a look can call them from its own overrides without endless recursion.
 */
#include "ui/foundation/lookandfeel/FrameworkDialogDrawing.h"

void drawProductProgressBar (juce::LookAndFeel_V1& look, juce::Graphics& g, juce::ProgressBar& bar,
                             int width, int height, double progress, const juce::String& text)
{
    // Only progress from 0 up to but not including 1 is drawn here; a negative value or a finished
    // bar goes to the framework.
    if (progress < 0.0 || progress >= 1.0)
    {
        look.juce::LookAndFeel_V1::drawProgressBar (g, bar, width, height, progress, text);
        return;
    }
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);
    // The filled part keeps a one-pixel edge all round: a width of 202 at progress 0.25 gives 0.25
    // * 200 = 50 pixels, starting at x = 1.
    const juce::Rectangle<int> done (
        1, 1, juce::jlimit (0, width - 2, juce::roundToInt (progress * (width - 2))), height - 2);
    g.fillAll (background);
    g.setColour (foreground);
    g.fillRect (done);
    if (text.isEmpty ())
        return;

    g.setFont ((float)height * 0.6f);
    // The text is drawn twice at the same place with complementary clips, in the background colour
    // over the filled part and in the foreground colour elsewhere, so a letter across the edge
    // changes colour midway.
    for (const bool overDone : {true, false})
    {
        // Restores the clip after each pass; otherwise the second pass would be confined to the
        // first one's region and draw nothing.
        juce::Graphics::ScopedSaveState state (g);
        if (overDone)
            g.reduceClipRegion (done);
        else
            g.excludeClipRegion (done);
        g.setColour (overDone ? background : foreground);
        g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void drawProductFileBrowserRow (juce::LookAndFeel_V1& look, juce::Graphics& g, int width,
                                int height, const juce::File& file, const juce::String& filename,
                                juce::Image* icon, const juce::String& fileSizeDescription,
                                const juce::String& fileTimeDescription, bool isDirectory,
                                bool isItemSelected, int itemIndex,
                                juce::DirectoryContentsDisplayComponent& list)
{
    // The framework draws icon, highlight and name; without a size and a date it leaves their
    // columns empty, and they are drawn here where it would put them.
    look.juce::LookAndFeel_V1::drawFileBrowserRow (g, width, height, file, filename, icon, {}, {},
                                                   isDirectory, isItemSelected, itemIndex, list);
    // Narrow rows and folders show no size or date.
    if (width <= 450 || isDirectory)
        return;

    const auto colourId = isItemSelected
                              ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                              : juce::DirectoryContentsDisplayComponent::textColourId;
    // Asking the list component first lets colours set on it win over those of the look.
    auto* component = dynamic_cast<juce::Component*> (&list);
    g.setColour (component != nullptr ? component->findColour (colourId)
                                      : look.findColour (colourId));
    g.setFont ((float)height * 0.5f);
    // At a width of 500 the size column starts at 350 and is 42 wide, the date column starts at
    // 400 and is 92 wide; each ends 8 pixels before the next column or the row's edge.
    const int sizeX = juce::roundToInt ((float)width * 0.7f);
    const int dateX = juce::roundToInt ((float)width * 0.8f);
    g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height,
                      juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height,
                      juce::Justification::centredRight, 1);
}
