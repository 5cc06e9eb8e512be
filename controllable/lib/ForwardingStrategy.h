#pragma once

#include "controllable/api/Controllable.h"

namespace tvnControllableLib
{
/** The policy by which a dispatching controllable exposes the parameters of its target
    controllables: which names, under which forwarded names, and which target each one
    delegates to.

    Lifecycle: reference counted, shared by the controllables that use it.
    Threads: used on the thread that builds the controllable's parameter list.
*/
class ForwardingStrategy : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ForwardingStrategy>;
    using Controllable = tvnControllableAPI::Controllable;
    using Parameter = tvnControllableAPI::Parameter;

    /** Selection policies returned by getSelectionPolicy; any other value selects none. */
    enum { takeFirst = 2, takeLast = 3 };

    ~ForwardingStrategy() override;

    /** Appends the forwarded parameters for the targets to out. */
    virtual void buildForwardedParameters (const juce::ReferenceCountedArray<Controllable>& targets,
                                           juce::ReferenceCountedArray<Parameter>& out) = 0;
    virtual int getSelectionPolicy (const juce::String& name, const juce::ReferenceCountedArray<Controllable>& candidates) = 0;
    virtual Controllable::Ptr selectTarget (const juce::ReferenceCountedArray<Controllable>& candidates,
                                            const juce::String& name, const juce::String& forwardedName) = 0;
    virtual juce::String getForwardedName (Parameter* parameter, Controllable* controllable) = 0;

    /** New parameters are returned with no reference taken. */
    virtual Parameter* createDelegatingParameter (Parameter* parameter, Controllable* controllable) = 0;
    virtual Parameter* createMultiTargetDelegatingParameter (Parameter* parameter,
                                                             const juce::ReferenceCountedArray<Controllable>& controllables) = 0;
};
} // namespace tvnControllableLib
