#pragma once

#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/DispatchingControllable.h"
#include "controllable/lib/ShortcutValues.h"

class SonivoEngine;

/** The engine's controllable: its own "editLoopIndex" (not saved) and "triggerSwitch"
    (saved), followed by the forwarded paths that SonivoEngineForwardingStrategy builds on the
    first request for the list: "master." names, per loop its "loopN." names and "loopN.edit",
    then the "editLoop." names that follow the edit loop.

    Lifecycle: reference counted; made by the engine, which appends every loop's controllable
    before the list is first asked for. Its forwarded parameters are released before the
    strategy that some of them consult.
    Threads: built and searched on the message thread; the edit-loop index may be read
    anywhere through getEditLoopIndex.
*/
class SonivoEngineDispatcher : public tvnControllableLib::DispatchingControllable,
                               public tvnControllableAPI::TargetProvider
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoEngineDispatcher>;

    explicit SonivoEngineDispatcher (SonivoEngine& engine);
    ~SonivoEngineDispatcher () override;

    juce::ReferenceCountedArray<Controllable> getTargets () override { return loopControllables; }
    juce::ReferenceCountedArray<Controllable>& getLoopControllables () noexcept
    {
        return loopControllables;
    }

    /** Appends a loop's controllable and widens "editLoopIndex" to cover it. */
    void addLoopControllable (Controllable* loop);

    int getEditLoopIndex () const noexcept { return editLoopReader.get (); }
    tvnControllableAPI::Parameter* getEditLoopIndexParameter () const noexcept
    {
        return editLoopIndex.def;
    }

    tvnControllableHandle::BoolParamDefHandle triggerSwitch{"triggerSwitch"};
    tvnControllableHandle::IntParamDefHandle editLoopIndex{"editLoopIndex"};

private:
    juce::ReferenceCountedArray<Controllable> loopControllables;
    tvnControllableLib::IntShortcutValue editLoopReader;
};
