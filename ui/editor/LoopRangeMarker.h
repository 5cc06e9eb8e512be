#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoPlayerInstance;
class WavelensComponent;
namespace tvnControllableToolbox
{
class ControllableComponentConnector;
}

/** The begin or end handle of the loop range: an orange triangle at the rim whose straight
    side lies on the radius at the position, its tip pointing along the rim into the range.
    The begin handle also draws a black radial tick when the range covers the whole sample.
    It changes nothing itself: every mouse event is passed to the parent (the editor) at the
    same screen point, with a click count of 0, and the editor performs the drag.

    Lifecycle: created by the editor; nothing hits it before its first paint; leaves its
    parameter's listener list when destroyed. Threads: message thread only. */
class LoopRangeMarker : public juce::Component,
                        public tvnControllableAPI::ParameterChangeListener,
                        public juce::SettableTooltipClient
{
public:
    using ParameterPtr = juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>;

    LoopRangeMarker (bool isBegin, WavelensComponent* owner);
    ~LoopRangeMarker () override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void parameterChanged (const ParameterPtr& parameter) override;
    void attachToLoop (tvnControllableToolbox::ControllableComponentConnector* connector,
                       SonivoPlayerInstance* instance);

    juce::Point<float> getHandleCentre () const noexcept { return handleCentre; }

    WavelensComponent* owner;
    const bool isBegin;
    ParameterPtr parameter;
    juce::Point<float> handleCentre;
    juce::Path shape;

private:
    /** The event as the parent sees it at the same screen point, click count 0. */
    juce::MouseEvent forwarded (const juce::MouseEvent& e, juce::Component& parent) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRangeMarker)
};
