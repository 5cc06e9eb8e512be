#pragma once

#include "controllable/api/Parameter.h"

/** Keeps a loop's combined time choice "timeStretchType" in step with the stretch mode
    ("durmixProcMode") and the resampling mode ("resamplingMode"): it shows the stretch mode,
    or "Pitch Speed" exactly while the resampler runs in mode 3. Choosing "Pitch Speed"
    switches the resampler to mode 3 and remembers the mode it left; leaving "Pitch Speed"
    from either side restores the stretch mode's text and that resampling mode.

    Lifecycle: owned by the loop, deleted before the three parameters; it is a message-thread
    listener of all three from construction to destruction.
    Threads: message thread only.
*/
class TimeStretchTypeListener : public tvnControllableAPI::ParameterChangeListener
{
public:
    TimeStretchTypeListener (tvnControllableAPI::Parameter* stretchType,
                             tvnControllableAPI::Parameter* stretchMode,
                             tvnControllableAPI::Parameter* resamplingMode);
    ~TimeStretchTypeListener () override;

    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& changed) override;

    static constexpr const char* pitchSpeedText = "Pitch Speed";
    static constexpr int pitchSpeedMode = 3;

private:
    void restore (const juce::String& modeText);

    tvnControllableAPI::Parameter::Ptr stretchType, stretchMode, resamplingMode;
    int savedMode = 0;

    JUCE_DECLARE_NON_COPYABLE (TimeStretchTypeListener)
};
