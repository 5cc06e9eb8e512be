#include "engine/core/SonivoEngineDispatcher.h"

#include "controllable/lib/DynamicDelegatingParameter.h"
#include "engine/core/SonivoEngineForwardingStrategy.h"

SonivoEngineDispatcher::SonivoEngineDispatcher (SonivoEngine& engine)
    : DispatchingControllable (new SonivoEngineForwardingStrategy (engine, *this), this, false)
{
    triggerSwitch.defaultValue.set (true);
    editLoopIndex.defaultValue.set (0);
    editLoopIndex.minimum.set (0);
    editLoopIndex.maximum.set (0);
    editLoopReader.attach (editLoopIndex.def->getValue ());
    addParameter (editLoopIndex.def, true);
    addParameter (triggerSwitch.def, false);
}

SonivoEngineDispatcher::~SonivoEngineDispatcher ()
{
    // The "editLoop." parameters ask the strategy for their target, and views, bindings or a
    // queued change report may hold them after the engine has gone: they forget the strategy
    // (and stop following "editLoopIndex") before it goes with this dispatcher.
    for (auto* parameter : parameters)
        if (auto* dynamic = dynamic_cast<tvnControllableLib::DynamicDelegatingParameter*> (parameter))
            dynamic->detachProvider ();
    parameters.clear ();
    loopControllables.clear ();
}

void SonivoEngineDispatcher::addLoopControllable (Controllable* loop)
{
    const int index = loopControllables.size ();
    loopControllables.add (loop);
    editLoopIndex.maximum.set (index);
    editLoopIndex.choices.add (index);
}
