#pragma once

#include "ui/player/BaseLoopComponent.h"

class SonivoEngine;

/** One pad of the loops view's pad grid: a loop component with a tooltip that also follows its
    loop's reversal snap times and keeps its reversed slices.
    Lifecycle: that of BaseLoopComponent; it joins the listener list of "reverse.snapTimes"
    at construction and leaves it in its destructor.
    Threads: message thread only. */
class PadComponent : public BaseLoopComponent, public juce::SettableTooltipClient
{
public:
    PadComponent (int loopIndex, SonivoPlayerInstance& player, LoopsViewComponent& owner);
    ~PadComponent () override;

    void updateState () override;

    /** Values the pad computes from its loop, kept between repaints. */
    juce::ValueTree valueCache{"PadVarCache"};
    /** The pad draws inside an area inset by this fraction of its smaller side on each edge. */
    float marginFraction = 0.12931034f;
    SonivoEngine& engine;
    SonivoLoop& padLoop;
    juce::ReferenceCountedObjectPtr<Parameter> reverseSnapTimes;
    juce::ReferenceCountedObjectPtr<Parameter> reverseSlices;
};
