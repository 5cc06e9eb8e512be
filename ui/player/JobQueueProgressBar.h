#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/toolbox/ControllableComponentConnector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A thin bar showing how far the sample-preparation queue has got, read from the progress
    parameter "jobQueueProgress" (value: finished work, maximum: queued work). It draws
    nothing while value equals maximum (the queue is idle) and nothing before it is connected.
    The drawn fraction never moves backwards for up to one second, except that a value of 0
    empties it at once.

    Lifecycle: created unconnected; connect binds it to the parameter through the component
    connector, whose disconnectAll removes the bar from the parameter's listeners; the
    destructor releases the parameter. Disconnect before deleting the bar.
    Threads: message thread only. The parameter may change on any thread; the bar listens on
    the message-thread list, so parameterChanged and paint run on the message thread. */
class JobQueueProgressBar : public juce::Component,
                            public tvnControllableAPI::ParameterChangeListener
{
public:
    using Clock = std::function<juce::uint32 ()>;

    static constexpr juce::uint32 doneColour = 0xffff5c00;
    static constexpr juce::uint32 remainingColour = 0xffb64100;

    /** The clock gives milliseconds (the framework's millisecond counter by default). */
    explicit JobQueueProgressBar (Clock clock = {});
    ~JobQueueProgressBar () override;

    void connect (tvnControllableToolbox::ControllableComponentConnector& connector,
                  tvnControllableAPI::Parameter* progressParameter);

    void paint (juce::Graphics& g) override;
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

private:
    Clock clock;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> progress;
    float shownFraction = 0.0f;
    juce::uint32 lastUpdateTime = 0;
};
