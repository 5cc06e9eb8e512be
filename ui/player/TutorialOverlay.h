#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A full-window overlay that shows a short series of introduction pictures, one at a time,
    with three 30 × 30 squares near the top centre: previous, next (both wrap) and close.

    Lifecycle: made by the "Show Intro" command and handed to the main view, which owns it and
    lays it over its whole area. A click on the close square asks the main view to drop it
    after the click has been handled: the deletion is posted to the message loop, because
    deleting the overlay inside its own mouse handler would pull the handler's object away
    under it. An overlay without pages shows only black and ignores previous and next.
    Threads: message thread only. */
class TutorialOverlay : public juce::Component
{
public:
    explicit TutorialOverlay (juce::Array<juce::Image> pages);

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

    juce::Array<juce::Image> pages;
    juce::Rectangle<int> nextArea, previousArea, closeArea;
    int pageIndex = 0;

private:
    void requestClose ();

    JUCE_DECLARE_NON_COPYABLE (TutorialOverlay)
};
