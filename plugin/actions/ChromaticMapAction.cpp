/*
 * Sets one key's pitch offset, then raises "adjusting". As a follow-up of LoadSampleFromFileAction
 * its performAction is called directly, so it takes no snapshot of its own.
 */
#include "plugin/actions/ChromaticMapAction.h"

ChromaticMapAction::ChromaticMapAction (SonivoEngine* engineToEdit, int targetLoopIndex,
                                        int semitonesToApply)
    : AbstractLoopAction (engineToEdit, targetLoopIndex), semitones (semitonesToApply)
{
}

bool ChromaticMapAction::performAction ()
{
    auto* target = getLoop ()->getControllable ();
    if (auto* pitch = target->findParameter ("pitchSemitones.xyMode"))
        pitch->getValue ()->setAsInt (semitones);
    setLoopBool (target, "adjusting", true);
    return true;
}
