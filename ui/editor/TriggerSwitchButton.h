#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoPlayerInstance;
namespace tvnControllableToolbox
{
class ControllableComponentConnector;
}

/** The small round switch in the centre of the lens: a white disc with an inner disc, orange
    while the edited loop loops ("editLoop.loopingEnabled"), black in single mode. A press
    inside the circle toggles the edited loop only (not the selection); the square's corners
    let clicks fall through.

    Lifecycle: inert until attachToLoop; leaves its parameter's listener list when destroyed.
    Threads: message thread only. */
class TriggerSwitchButton : public juce::Component,
                            public tvnControllableAPI::ParameterChangeListener,
                            public juce::SettableTooltipClient
{
public:
    using ParameterPtr = juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>;

    TriggerSwitchButton ();
    ~TriggerSwitchButton () override;

    void mouseDown (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void attachToLoop (tvnControllableToolbox::ControllableComponentConnector* connector,
                       SonivoPlayerInstance* instance);
    void parameterChanged (const ParameterPtr& parameter) override;

    float innerProportion = 0.15f;
    ParameterPtr loopingEnabled;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriggerSwitchButton)
};
