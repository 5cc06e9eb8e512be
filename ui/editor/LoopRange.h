#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoPlayerInstance;
namespace tvnControllableToolbox
{
class ControllableComponentConnector;
}

/** The loop range on the lens: a band along the rim (a tenth of the radius wide) over the
    pending range ("nextBeginLoop" to "nextEndLoop", clockwise from twelve o'clock), and a dark
    translucent pie over the part of the sample outside the range in effect
    ("beginLoopFraction" to "endLoopFraction"). Equal ends mean the whole ring.

    Lifecycle: transparent to clicks; draws nothing until attachToLoop; leaves its parameters'
    listener lists when destroyed. Threads: message thread only. */
class LoopRange : public juce::Component, public tvnControllableAPI::ParameterChangeListener
{
public:
    using ParameterPtr = juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>;

    LoopRange ();
    ~LoopRange () override;

    void paint (juce::Graphics& g) override;
    /** Rebuilds both paths from the four parameters and repaints what they cover. */
    void resized () override;
    void parameterChanged (const ParameterPtr& parameter) override;
    void attachToLoop (tvnControllableToolbox::ControllableComponentConnector* connector,
                       SonivoPlayerInstance* instance);

    juce::Path nextRangePath, outsidePath;
    ParameterPtr nextBeginLoop, nextEndLoop, beginLoopFraction, endLoopFraction;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRange)
};
