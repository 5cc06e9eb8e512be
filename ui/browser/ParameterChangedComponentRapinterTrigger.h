#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Repaints one component whenever a parameter changes. Holds the component weakly, so a
    change that arrives after the component went does nothing.

    Lifecycle: registers on the parameter's message-thread list at construction and leaves it
    in the destructor; owned by the component through a component-owned delete helper.
    Threads: message thread only. */
class ParameterChangedComponentRapinterTrigger : public tvnControllableAPI::ParameterChangeListener
{
public:
    ParameterChangedComponentRapinterTrigger (juce::Component& component,
                                              tvnControllableAPI::Parameter* parameter)
        : target (&component), watched (parameter)
    {
        if (watched != nullptr)
            watched->addListener (this, false);
    }

    ~ParameterChangedComponentRapinterTrigger () override
    {
        if (watched != nullptr)
            watched->removeListener (this, false);
    }

    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override
    {
        if (auto* component = target.getComponent ())
            component->repaint ();
    }

private:
    juce::Component::SafePointer<juce::Component> target;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> watched;
};
