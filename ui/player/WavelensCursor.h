#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoPlayerInstance;
namespace tvnControllableToolbox
{
class ControllableComponentConnector;
}

/** The play-position hand of one loop over a round view: a white bar from the centre to the
    rim turned to the loop's "currentTime" (a fraction of the sample, 0 at twelve o'clock,
    clockwise), with five fading ghost hands behind it while the loop plays.

    A position change only stores the target angle; a 25 ms timer copies it to the drawn
    angle and repaints, only while the cursor is showing and only when the hand moved by more
    than 0.0001 rad.

    Lifecycle: inert until attachToLoop, which makes it listen to the loop's "currentTime" and
    starts the timer; it leaves that listener list when it is destroyed.
    Threads: message thread only. */
class WavelensCursor : public juce::Component,
                       public tvnControllableAPI::ParameterChangeListener,
                       public juce::Timer
{
public:
    /** loopIndex -1 follows the edited loop ("editLoop." paths). */
    explicit WavelensCursor (int loopIndex);
    ~WavelensCursor () override;

    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;
    /** Looks up the loop's "currentTime" and "playing", listens to the first and starts the
        timer. The connector is not needed: the cursor leaves the list itself. */
    void attachToLoop (tvnControllableToolbox::ControllableComponentConnector* connector,
                       SonivoPlayerInstance* instance);
    void timerCallback () override;

    void paint (juce::Graphics& g) override;
    void resized () override;

    tvnControllableAPI::Parameter* currentTimeParameter = nullptr;
    tvnControllableAPI::Parameter* playingParameter = nullptr;
    float displayedAngle = 0.0f;
    float targetAngle = 0.0f;
    float trailStep = 0.01f;
    juce::Path handPath;
    juce::Array<juce::Path> trailPaths;
    int loopIndex;

private:
    void rebuildPaths ();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavelensCursor)
};
