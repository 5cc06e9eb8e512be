/*
 * Sets up one key to play at a fixed speed ratio derived from its semitone distance.
 */
#include "plugin/actions/SamplerMapAction.h"

#include <cmath>

SamplerMapAction::SamplerMapAction (SonivoEngine* engineToEdit, int targetLoopIndex,
                                    int semitonesFromCentre)
    : AbstractLoopAction (engineToEdit, targetLoopIndex), semitones (semitonesFromCentre)
{
}

bool SamplerMapAction::performAction ()
{
    auto* target = getLoop ()->getControllable ();
    if (auto* stretchType = target->findParameter ("timeStretchType"))
        stretchType->getValue ()->setFromString ("Pitch Speed");
    setLoopBool (target, "freeMode", true);
    // 12 semitones give 2.0, 0 gives 1.0 and -12 gives 0.5. The divisor is a double because 7 / 12
    // in integers would be 0.
    if (auto* ratio = target->findParameter ("resamplingRatio.xyMode"))
        ratio->getValue ()->setAsDouble (std::pow (2.0, semitones / 12.0));
    return true;
}
