#pragma once

#include "controllable/api/Parameter.h"

namespace tvnControllableLib
{
/** Makes one parameter (the destination) report whenever another (the source) reports,
    optionally recomputing the destination's cached choice indexes first.

    Lifecycle: registered with the source as a message-thread listener from construction to
    destruction; holds the source alive, not the destination. Owners call disconnect just
    before deleting it.
    Threads: reports reach it on the message thread.
*/
class ForwardingChangeListener : public tvnControllableAPI::ParameterChangeListener
{
public:
    using Parameter = tvnControllableAPI::Parameter;

    ForwardingChangeListener (Parameter* source, Parameter* destination, bool refreshChoiceIndexes);
    ~ForwardingChangeListener() override;

    void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter) override;
    virtual void disconnect();

protected:
    Parameter::Ptr source;
    Parameter* destination;
    bool refreshChoiceIndexes;

    JUCE_DECLARE_NON_COPYABLE (ForwardingChangeListener)
};
} // namespace tvnControllableLib
