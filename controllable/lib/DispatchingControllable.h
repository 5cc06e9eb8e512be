#pragma once

#include "controllable/api/ParameterDef.h"
#include "controllable/api/TargetProvider.h"
#include "controllable/lib/AbstractControllable.h"
#include "controllable/lib/ForwardingStrategy.h"

#include <unordered_map>

namespace tvnControllableLib
{
/** A controllable whose own parameters are followed by parameters that a forwarding strategy
    builds over the controllables of a target provider. The forwarded set is built lazily, on
    the first getParameters (or findParameter, describe) and again on every later call while
    the strategy has appended nothing; parameters added after the build come last and cause
    no rebuild.

    Lifecycle: reference counted; holds the strategy; deletes the target provider when told
    it owns it.
    Threads: the build appends unguarded: make the first query before the controllable is
    reachable from another thread.
*/
class DispatchingControllable : public AbstractControllable
{
public:
    DispatchingControllable (ForwardingStrategy* strategy, tvnControllableAPI::TargetProvider* targetProvider,
                             bool ownsTargetProvider);
    ~DispatchingControllable() override;

    juce::ReferenceCountedArray<Parameter>& getParameters() override;

    /** As the base, through a table of names made with the forwarded set: a dispatcher over
        many targets holds thousands of parameters, and views look up each of theirs. */
    Parameter* findParameter (const juce::String& name) override;

    /** Sets the parameter's transient flag and appends it. */
    virtual void addParameter (tvnControllableAPI::ParameterDef* parameter, bool transient);

protected:
    ForwardingStrategy::Ptr strategy;
    tvnControllableAPI::TargetProvider* targetProvider;
    bool ownsTargetProvider;
    int ownParameterCount = 0;

private:
    void indexNames();

    // Name to position of its first parameter, valid for the first indexedCount parameters;
    // a list changed otherwise than by the build and addParameter is searched instead.
    std::unordered_map<juce::String, int> firstIndexByName;
    int indexedCount = -1;
};
} // namespace tvnControllableLib
