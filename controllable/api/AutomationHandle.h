#pragma once

#include <juce_core/juce_core.h>

namespace tvnControllableAPI
{
class Parameter;
class ParameterValue;

/** The host-automation side of a parameter: the link between a framework parameter and the
    host parameter that automates it.

    Edits made on the user's behalf go out through the setValueNotifyingHost operations
    (framed by a change gesture) and come back through setFromHost, which is also what the
    host's own automation calls.

    Lifecycle: reference counted, shared by the parameter and the host parameter.
    Threads: setFromHost runs on whatever thread the host automates from (often the audio
    thread) and is lock-free and allocation-free; the other operations run on the thread of
    the editing code (the message thread for views).
*/
class AutomationHandle : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationHandle>;

    ~AutomationHandle() override;

    virtual void beginChangeGesture() = 0;
    virtual void endChangeGesture() = 0;
    virtual void setValueNotifyingHost (const double& value) = 0;
    virtual void setIntValueNotifyingHost (const int& value) = 0;
    virtual void setBoolValueNotifyingHost (bool value) = 0;
    virtual float getNormalisedValue() = 0;
    virtual float getNormalisedDefault() = 0;

    /** Takes a host value in 0..1 and writes the parameter's storage. A NaN or infinite host
        value (or one that denormalises to such a number) is refused and counted. */
    virtual void setFromHost (const float& hostValue) = 0;

    /** The number of host values refused since the last call, which starts a new count; for
        the message thread's log, as the thread that refuses them may not write one. */
    virtual int takeRefusedHostValues() = 0;
    virtual Parameter* getParameter() = 0;
    virtual juce::String getHostName() = 0;
    virtual float normalise (const ParameterValue& value) = 0;
};
} // namespace tvnControllableAPI
