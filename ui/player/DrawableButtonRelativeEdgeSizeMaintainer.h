#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a drawable button's edge indent at a fraction of its diagonal, so its icon keeps the
    same margin at every window size.

    Lifecycle: created with new for one button and owned by nobody: it listens to the button
    and deletes itself when the button is deleted. Threads: message thread only. */
class DrawableButtonRelativeEdgeSizeMaintainer : public juce::ComponentListener
{
public:
    /** Starts listening; the indent follows from the next move or resize. */
    static DrawableButtonRelativeEdgeSizeMaintainer* attach (juce::DrawableButton& button,
                                                             float factor);

    /** Edge indent = floor (floor (diagonal) × factor). */
    void componentMovedOrResized (juce::Component& component, bool wasMoved,
                                  bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;

    juce::DrawableButton* button;
    float factor;

private:
    DrawableButtonRelativeEdgeSizeMaintainer (juce::DrawableButton& button, float factor);
    ~DrawableButtonRelativeEdgeSizeMaintainer () override = default;
};
