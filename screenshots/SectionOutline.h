#pragma once

#include "ui/foundation/layout/Section.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonivo::screenshots
{
/** Paints the outline and the name of every section of a tree, over whatever lies below. */
class SectionOutline : public juce::Component
{
public:
    explicit SectionOutline (tarvon::Layout::Section& rootToShow);
    void paint (juce::Graphics& g) override;

private:
    void paintSection (juce::Graphics& g, tarvon::Layout::Section& section, int depth);
    tarvon::Layout::Section& root;
};

/** A view made only of a layout tree, shaped as a view's layout root shapes it: a section
    "root" that follows a layout component over the whole view, with "contentRoot" below it,
    and an outline of every section on top. Stands in for the player's views until they are
    built; the screenshot program applies their layout texts to it. */
class OutlinedLayoutView : public juce::Component
{
public:
    OutlinedLayoutView ();
    tarvon::Layout::Section& getRootSection () { return root; }
    tarvon::Layout::Section& getContentRoot () { return *contentRoot; }

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    juce::Component layoutComponent; // outlives the root section, which listens to it
    tarvon::Layout::Section root{"root"};
    tarvon::Layout::Section* contentRoot = nullptr;
    SectionOutline outline{root};
};
} // namespace sonivo::screenshots
