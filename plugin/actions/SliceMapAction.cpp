/*
 * Maps one slice of the source loop's snap grid onto the target key. The edited loop's snap modes
 * are copied first, then the slice's borders are read from the grid and written as the target's
 * loop range. The slice index is checked on both sides of the copy, because the copy can change
 * the grid.
 */
#include "plugin/actions/SliceMapAction.h"

namespace
{
void assignParameter (tvnControllableAPI::Controllable* to, tvnControllableAPI::Controllable* from,
                      const char* name)
{
    // A parameter missing on either side leaves the target as it is.
    auto* target = to->findParameter (name);
    auto* source = from->findParameter (name);
    if (target != nullptr && source != nullptr)
        target->getValue ()->assign (*source->getValue ());
}

void setParameter (tvnControllableAPI::Controllable* controllable, const char* name, double value)
{
    if (auto* parameter = controllable->findParameter (name))
        parameter->getValue ()->setAsDouble (value);
}
} // namespace

SliceMapAction::SliceMapAction (SonivoEngine* engineToEdit, int targetLoopIndex, int sourceIndex,
                                int slice)
    : AbstractLoopAction (engineToEdit, targetLoopIndex), sourceLoopIndex (sourceIndex),
      sliceIndex (slice)
{
}

bool SliceMapAction::names (tvnControllableAPI::Parameter* grid) const
{
    // With fewer than two entries there is no slice: its length 1 / (L - 1) has no meaning.
    const int count = grid != nullptr ? grid->getValueList ()->size () : 0;
    // Five entries make four slices, so indexes 0 to 3 pass and 4 does not. A null grid counts as
    // empty.
    return count >= 2 && juce::isPositiveAndBelow (sliceIndex, count - 1);
}

bool SliceMapAction::performAction ()
{
    auto* source = loopAt (sourceLoopIndex);
    auto* edit = loopAt (engine->getDispatcher ()->getEditLoopIndex ());
    if (source == nullptr || edit == nullptr)
        return false;
    auto* grid = source->getControllable ()->findParameter ("loopSnapTimes");
    if (!names (grid))
        return false;

    // The snap modes first: the source may be the target or the edited loop, whose grid
    // then follows the copied mode.
    auto* target = getLoop ()->getControllable ();
    assignParameter (target, edit->getControllable (), "loopSnapMode");
    assignParameter (target, edit->getControllable (), "reverse.snapMode");
    // The entry count may differ from the one checked above, and the reads below depend on it.
    if (!names (grid))
        return false;

    auto* entries = grid->getValueList ();
    const int count = entries->size ();
    const double begin = entries->getItem (sliceIndex)->getAsDouble ();
    // With five entries, slice 1 ends at entry 2, while slice 3 wraps round to entry 0 because (3
    // + 1) % 4 is 0. Each slice has the length 1 / 4 = 0.25.
    const double end = entries->getItem ((sliceIndex + 1) % (count - 1))->getAsDouble ();
    setParameter (target, "beginLoopFraction", begin);
    setParameter (target, "endLoopFraction", end);
    setParameter (target, "nextLoopLength", 1.0 / (count - 1));
    setParameter (target, "nextEndLoop", end);
    return true;
}
