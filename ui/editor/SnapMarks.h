#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Radial ticks at the rim of the lens, one per snap position of the edited loop: even
    indices long and grey, odd ones short and darker. A list of 1025 positions (the finest
    grid) draws nothing.

    Lifecycle: transparent to clicks; the editor stores "editLoop.loopSnapTimes" in snapTimes
    and registers it; it leaves that listener list when destroyed.
    Threads: message thread only. */
class SnapMarks : public juce::Component, public tvnControllableAPI::ParameterChangeListener
{
public:
    using ParameterPtr = juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>;

    SnapMarks ();
    ~SnapMarks () override;

    void paint (juce::Graphics& g) override;
    void parameterChanged (const ParameterPtr& parameter) override;

    ParameterPtr snapTimes;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapMarks)
};
