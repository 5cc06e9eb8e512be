/*
 * Frames a loop edit between a snapshot and its way back. perform checks that the edit is possible
 * and the loop exists, saves the loop's values and calls performAction; undo feeds the saved XML
 * through restoreLoopState. The free functions below serve the edits themselves.
 */
#include "plugin/actions/AbstractLoopAction.h"

#include "controllable/toolbox/XmlStateSerializer.h"

AbstractLoopAction::AbstractLoopAction (SonivoEngine* engineToEdit, int index)
    : engine (engineToEdit), loopIndex (index)
{
}

AbstractLoopAction::~AbstractLoopAction () = default;

bool AbstractLoopAction::canPerform ()
{
    return true;
}

SonivoLoop* AbstractLoopAction::loopAt (int index) const
{
    // The unsigned cast folds both bounds into one test: -1 becomes a huge number and fails like
    // an index past the end.
    if (engine == nullptr || (unsigned)index >= (unsigned)engine->getLoops ().size ())
        return nullptr;
    return engine->getLoop (index);
}

SonivoLoop* AbstractLoopAction::getLoop ()
{
    return loopAt (loopIndex);
}

bool AbstractLoopAction::perform ()
{
    if (!canPerform ())
        return false;
    auto* loop = getLoop ();
    if (loop == nullptr)
        return false;
    // Has to come before performAction, because undo has nothing else to go back to. The early
    // returns above keep the previous snapshot.
    capturedState = tvnControllableToolbox::saveControllableToXml (loop->getControllable ());
    return performAction ();
}

bool AbstractLoopAction::undo ()
{
    auto* loop = getLoop ();
    if (loop == nullptr)
        return false;
    return restoreLoopState (*loop, loopIndex, capturedState) == 0;
}

int AbstractLoopAction::restoreLoopState (SonivoLoop& loop, int index,
                                          const juce::XmlElement& state)
{
    const int result =
        tvnControllableToolbox::restoreControllableFromXml (loop.getControllable (), state);
    // Runs whatever status the restore gave, and for this one loop only.
    if (auto* mixer = engine->getLoopMixer ())
        mixer->adoptLoopFlags ({index});
    return result;
}

bool setLoopBool (tvnControllableAPI::Controllable* controllable, const juce::String& name,
                  bool value)
{
    auto* parameter = controllable != nullptr ? controllable->findParameter (name) : nullptr;
    if (parameter == nullptr)
        return false;
    parameter->getValue ()->setAsBool (value);
    return true;
}

void notifyMasterTempoListeners (SonivoEngine& engine)
{
    if (auto* master = engine.getMasterChain ())
        master->masterBpm.def->notifyListeners (false);
}
