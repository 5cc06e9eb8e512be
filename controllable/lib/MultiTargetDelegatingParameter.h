#pragma once

#include "controllable/lib/DelegatingParameter.h"

namespace tvnControllableLib
{
/** A delegating parameter that reads from its first target and copies every change of it to
    the other targets (on the message thread). Other targets may differ from the first until
    the next change of the first; empty entries are skipped.

    Lifecycle: as DelegatingParameter, and a direct listener of itself for its whole life.
    Threads: the copy runs on the message thread.
*/
class MultiTargetDelegatingParameter : public DelegatingParameter
{
public:
    MultiTargetDelegatingParameter (const juce::String& name, Parameter* firstTarget,
                                    const juce::Array<Parameter*>& otherTargets);
    ~MultiTargetDelegatingParameter() override;

    void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter) override;

private:
    juce::ReferenceCountedArray<Parameter> otherTargets;
};
} // namespace tvnControllableLib
