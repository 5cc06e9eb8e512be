#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class SonivoMainComponent;

/** The window size rule: whatever size is proposed, the editor gets the first allowed width
    (in order of preference) that is within the maximum width and whose height at the fixed
    aspect ratio fits the monitor; only the proposed position survives. No width fitting
    leaves the proposal unchanged.

    Lifecycle: created and owned by the editor, which stores it in the main component.
    Threads: message thread only. */
class SonivoBoundsConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /** Gives the work area of the monitor holding a component (the seam tests replace). */
    using MonitorArea = std::function<juce::Rectangle<int> (juce::Component&)>;

    explicit SonivoBoundsConstrainer (SonivoMainComponent* mainComponent,
                                      MonitorArea monitorArea = {});

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool isStretchingTop,
                      bool isStretchingLeft, bool isStretchingBottom,
                      bool isStretchingRight) override;

    SonivoMainComponent* mainComponent;
    std::vector<float> allowedWidths;
    MonitorArea monitorArea;
};
