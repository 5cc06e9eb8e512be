#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoMainComponent;

/** The introduction shown over the whole main view: one page image at a time, scaled to fit
    and centred on a dark background. A click on the next-page area (the right half) shows the
    next page, after the last one the first again; a click on the close area (the square in
    the top-right corner, a twentieth of the height wide) removes the overlay from the main
    view, which deletes it.

    Lifecycle: owned by the main view's tutorial-overlay slot; a new one replaces and deletes
    the previous one. Threads: message thread only. */
class TutorialOverlay : public juce::Component
{
public:
    explicit TutorialOverlay (juce::Array<juce::Image> pages);

    /** Puts a new overlay with the pages in the main view's slot, on top, and lays the view
        out again; returns it. */
    static TutorialOverlay* showIn (SonivoMainComponent& main, juce::Array<juce::Image> pages);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

    juce::Rectangle<int> getCloseArea () const;
    juce::Rectangle<int> getNextPageArea () const;
    int getCurrentPage () const noexcept { return currentPage; }
    int getNumPages () const noexcept { return pages.size (); }

private:
    juce::Array<juce::Image> pages;
    int currentPage = 0;
};
