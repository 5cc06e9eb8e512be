#pragma once

#include "controllable/lib/AbstractForwardingStrategy.h"
#include "controllable/lib/DynamicValueProvider.h"

class SonivoEngine;
class SonivoEngineDispatcher;

/** Builds the engine dispatcher's forwarded paths: "master." + each master-chain name, then
    for every loop "loopN." + each of its names followed by its edit flag "loopN.edit", then
    "editLoop." + each name of loop 0, re-targeted to the loop that "editLoopIndex" names.
    Every name is taken from the first candidate, like ForwardToFirstStrategy.

    As the provider of the "editLoop." targets it yields the edit loop's controllable (none
    for an index outside the loops) and refuses to be set.

    Lifecycle: reference counted, held by the dispatcher; the engine and the dispatcher are
    back pointers.
    Threads: message thread.
*/
class SonivoEngineForwardingStrategy
    : public tvnControllableLib::AbstractForwardingStrategy,
      public tvnControllableLib::DynamicValueProvider<tvnControllableAPI::Controllable*>
{
public:
    SonivoEngineForwardingStrategy (SonivoEngine& engine, SonivoEngineDispatcher& dispatcher);

    void buildForwardedParameters (const juce::ReferenceCountedArray<Controllable>& targets,
                                   juce::ReferenceCountedArray<Parameter>& out) override;
    int getSelectionPolicy (const juce::String&,
                            const juce::ReferenceCountedArray<Controllable>&) override
    {
        return takeFirst;
    }

    Controllable* getEditLoopControllable () const;

    int getValue (tvnControllableAPI::ParameterValue* asking, Controllable*& out) override;
    int setValue (tvnControllableAPI::ParameterValue* asking, Controllable* value) override;

private:
    void forwardWithPrefix (const juce::String& prefix, Controllable* controllable,
                            juce::ReferenceCountedArray<Parameter>& out);

    SonivoEngine& engine;
    SonivoEngineDispatcher& dispatcher;
};
