#include "plugin/actions/ClearKeyAction.h"

#include "controllable/toolbox/XmlStateSerializer.h"

ClearKeyAction::ClearKeyAction (SonivoEngine* engineToEdit, int index)
    : AbstractLoopAction (engineToEdit, index)
{
}

bool ClearKeyAction::performAction ()
{
    auto* loop = getLoop ();
    if (auto* defaults = engine->getDefaultLoopState ())
        tvnControllableToolbox::restoreControllableFromXml (loop->getControllable (), *defaults);

    // Clearing a bit lets the mixer push the loop's two bits into its flags; a bit that is not
    // set pushes nothing.
    if (auto* mixer = engine->getLoopMixer ())
    {
        if (mixer->isLoopSoloed (loopIndex))
            mixer->setLoopSoloed (loopIndex, false);
        if (mixer->isLoopMuted (loopIndex))
            mixer->setLoopMuted (loopIndex, false);
    }
    setLoopBool (loop->getControllable (), "trigger", false);
    return true;
}
