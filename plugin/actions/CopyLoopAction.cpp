/*
 * Passes one loop's saved values to another through XML, then selects the target and carries the
 * mixer's mute and solo bits over.
 */
#include "plugin/actions/CopyLoopAction.h"

#include "controllable/toolbox/XmlStateSerializer.h"

CopyLoopAction::CopyLoopAction (SonivoEngine* engineToEdit, int targetLoopIndex,
                                tvnControllableAPI::Parameter* editLoopIndex, int sourceIndex)
    : AbstractLoopAction (engineToEdit, targetLoopIndex), editLoopIndexParameter (editLoopIndex),
      sourceLoopIndex (sourceIndex)
{
}

// Tested by perform before the snapshot, so performAction can use the source without a null check.
bool CopyLoopAction::canPerform ()
{
    return loopAt (sourceLoopIndex) != nullptr;
}

bool CopyLoopAction::performAction ()
{
    auto* source = loopAt (sourceLoopIndex);
    auto* target = getLoop ();

    const auto values = tvnControllableToolbox::saveControllableToXml (source->getControllable ());
    tvnControllableToolbox::restoreControllableFromXml (target->getControllable (), values);
    setLoopBool (target->getControllable (), "adjusting", true);
    if (editLoopIndexParameter != nullptr)
        editLoopIndexParameter->getValue ()->setAsInt (loopIndex);

    if (auto* mixer = engine->getLoopMixer ())
    {
        mixer->setLoopMuted (loopIndex, mixer->isLoopMuted (sourceLoopIndex));
        // The source's solo bit is read as an argument, before the call can take that solo away in
        // favour of the target.
        mixer->setLoopSoloed (loopIndex, mixer->isLoopSoloed (sourceLoopIndex));
    }
    return true;
}
